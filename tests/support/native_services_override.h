// The real services of this platform with single answers replaced: a Windows test runs the real
// child processes, registry and folders while it decides, say, that the run is packaged.
#pragma once

#include <optional>

#include "installer/windows_platform.h"

namespace testing_support {

// Forwards every call to platform::native_services() except those the test overrides.
class NativeServicesOverride : public platform::Services {
 public:
  std::optional<bool> packaged;  // nullopt: the native answer

  bool windows_present() const override;
  std::optional<platform::RegistryValue> registry_read(platform::RegistryRoot root,
                                                       const std::string& key,
                                                       const std::string& value_name) override;
  platform::RegistryDeletion registry_delete_key(platform::RegistryRoot root,
                                                 const std::string& key) override;
  std::string shell_desktop_folder() override;
  std::int32_t dwm_set_window_attribute(std::uintptr_t hwnd, std::uint32_t attribute,
                                        std::int32_t value) override;
  std::int32_t set_window_composition_attribute(std::uintptr_t hwnd, void* data) override;
  void set_process_dpi_awareness(std::int32_t value) override;
  void set_app_user_model_id(const std::string& id) override;
  void run_hidden_waited(const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) override;
  void start_hidden_detached(const std::vector<std::string>& args) override;
  void start_hidden_detached_in(const std::vector<std::string>& args, const std::string& folder,
                                ChildConsole console) override;
  std::string system_directory() override;
  std::optional<std::string> user_default_locale_name() override;
  platform::LocalTime local_time_now() override;
  std::string executable_path() override;
  std::uint32_t process_id() override;
  bool packaged_mode() override;
  std::vector<std::string> known_folders() override;
  std::optional<std::string> user_profile_folder() override;
  std::vector<std::uint32_t> running_processes(const std::string& image_name) override;
  bool registry_key_exists(platform::RegistryRoot root, const std::string& key) override;
};

// Installs a NativeServicesOverride for the scope of a test.
class ScopedNativeOverride {
 public:
  ScopedNativeOverride() : guard_(services) {}
  NativeServicesOverride services;

 private:
  platform::ScopedServices guard_;
};

}  // namespace testing_support
