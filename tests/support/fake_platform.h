// A scripted stand-in for the Windows services: an in-memory registry, recorded DWM and
// composition calls, scripted children, and a clock, locale, executable and mode set by the test.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "installer/windows_platform.h"

namespace testing_support {

class FakeServices : public platform::Services {
 public:
  using Key = std::pair<platform::RegistryRoot, std::string>;

  // The registry: key -> value name -> value. A key listed in `refused_keys` refuses access.
  std::map<Key, std::map<std::string, platform::RegistryValue>> registry;
  std::map<Key, platform::RegistryDeleteOutcome> delete_outcomes;  // default: by existence
  std::vector<Key> refused_keys;
  std::vector<Key> deleted_keys;
  bool registry_present = true;

  std::optional<std::string> desktop_folder;  // nullopt: the shell query fails
  std::optional<std::string> locale = "en_US";
  platform::LocalTime now{2025, 3, 7, 9, 5, 2, 41};
  std::string exe_path = "/opt/larkvane/Uninstall.exe";
  std::uint32_t pid = 812;
  bool packaged = false;
  std::string system_dir = "C:\\Windows\\System32";

  struct DwmCall {
    std::uintptr_t hwnd;
    std::uint32_t attribute;
    std::int32_t value;
  };
  std::vector<DwmCall> dwm_calls;
  std::function<std::int32_t(const DwmCall&)> dwm_result = [](const DwmCall&) { return 0; };
  bool dwm_present = true;
  std::vector<std::vector<unsigned char>> composition_records;  // the bytes passed each call
  std::int32_t composition_result = 1;
  bool composition_present = true;

  // Shutdown block reasons: every create (window, reason) and destroy (window), in order.
  struct BlockReasonCall {
    std::string call;  // "create" or "destroy"
    std::uintptr_t hwnd;
    std::string reason;
  };
  std::vector<BlockReasonCall> block_reason_calls;

  // The high-contrast query's answer; nullopt: the query fails.
  std::optional<platform::HighContrast> contrast = platform::HighContrast{};

  std::vector<std::int32_t> dpi_calls;
  std::vector<std::string> app_id_calls;
  bool dpi_fails = false;

  // Children: each call is recorded; the handler may throw to fail the call.
  std::vector<std::vector<std::string>> waited_children;
  std::vector<std::chrono::milliseconds> waited_timeouts;
  std::function<void(const std::vector<std::string>&)> waited_handler;
  std::vector<std::vector<std::string>> detached_children;
  std::function<void(const std::vector<std::string>&)> detached_handler;
  // The folder and console of each child started through `start_hidden_detached_in`, which also
  // lands in `detached_children` and goes through `detached_handler`.
  std::vector<std::pair<std::string, ChildConsole>> detached_places;

  // Processes a dry run finds by image name; nullopt: enumeration fails as an absent service.
  std::optional<std::map<std::string, std::vector<std::uint32_t>>> processes;

  void set_registry_value(platform::RegistryRoot root, const std::string& key,
                          const std::string& name, platform::RegistryValue value);

  bool windows_present() const override { return true; }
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
  void shutdown_block_reason_create(std::uintptr_t hwnd, const std::string& reason) override {
    block_reason_calls.push_back({"create", hwnd, reason});
  }
  void shutdown_block_reason_destroy(std::uintptr_t hwnd) override {
    block_reason_calls.push_back({"destroy", hwnd, {}});
  }
  platform::HighContrast high_contrast() override {
    if (!contrast) throw platform::PlatformError("SystemParametersInfoW failed");
    return *contrast;
  }
  std::string system_directory() override { return system_dir; }
  std::optional<std::string> user_default_locale_name() override;
  platform::LocalTime local_time_now() override { return now; }
  std::string executable_path() override { return exe_path; }
  std::uint32_t process_id() override { return pid; }
  bool packaged_mode() override { return packaged; }

  // The system's protected folders, and a hook run before each confined deletion.
  std::vector<std::string> system_folders;
  std::optional<std::string> system_profile;
  std::function<void(const std::string&)> before_deletion_hook;
  std::vector<std::string> known_folders() override { return system_folders; }
  std::optional<std::string> user_profile_folder() override { return system_profile; }
  void before_deletion(const std::string& path) override {
    if (before_deletion_hook) before_deletion_hook(path);
  }
  std::vector<std::uint32_t> running_processes(const std::string& image_name) override;
  bool registry_key_exists(platform::RegistryRoot root, const std::string& key) override;
};

// Installs a FakeServices for the scope of a test.
class ScopedFake {
 public:
  ScopedFake() : guard_(fake) {}
  FakeServices fake;

 private:
  platform::ScopedServices guard_;
};

}  // namespace testing_support
