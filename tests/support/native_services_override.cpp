/*
 * Implements the platform services by passing each call and its arguments to the native services
 * object and returning whatever it returns, so registry, process and folder calls reach the real
 * system. The one exception is packaged_mode, which answers from the `packaged` field when a test
 * has set it. No method catches anything, so exceptions from the native side reach the caller
 * unchanged.
 */
#include "support/native_services_override.h"

namespace testing_support {
namespace {
// Looked up on every call rather than stored, so each forwarder reaches whatever native_services()
// returns at that moment.
platform::Services& native() { return platform::native_services(); }
}  // namespace

bool NativeServicesOverride::windows_present() const { return native().windows_present(); }

// The optional result passes back as is: nullopt from the native read stays nullopt.
std::optional<platform::RegistryValue> NativeServicesOverride::registry_read(
    platform::RegistryRoot root, const std::string& key, const std::string& value_name) {
  return native().registry_read(root, key, value_name);
}

platform::RegistryDeletion NativeServicesOverride::registry_delete_key(platform::RegistryRoot root,
                                                                       const std::string& key) {
  return native().registry_delete_key(root, key);
}

std::string NativeServicesOverride::shell_desktop_folder() {
  return native().shell_desktop_folder();
}

// The window handle and attribute pass through untouched, and the native status code comes back
// unchanged.
std::int32_t NativeServicesOverride::dwm_set_window_attribute(std::uintptr_t hwnd,
                                                              std::uint32_t attribute,
                                                              std::int32_t value) {
  return native().dwm_set_window_attribute(hwnd, attribute, value);
}

std::int32_t NativeServicesOverride::set_window_composition_attribute(std::uintptr_t hwnd,
                                                                      void* data) {
  return native().set_window_composition_attribute(hwnd, data);
}

void NativeServicesOverride::set_process_dpi_awareness(std::int32_t value) {
  native().set_process_dpi_awareness(value);
}

void NativeServicesOverride::set_app_user_model_id(const std::string& id) {
  native().set_app_user_model_id(id);
}

// Waits or returns exactly as the native call does; no timeout is added or shortened here.
void NativeServicesOverride::run_hidden_waited(const std::vector<std::string>& args,
                                               std::chrono::milliseconds timeout) {
  native().run_hidden_waited(args, timeout);
}

void NativeServicesOverride::start_hidden_detached(const std::vector<std::string>& args) {
  native().start_hidden_detached(args);
}

void NativeServicesOverride::start_hidden_detached_in(const std::vector<std::string>& args,
                                                      const std::string& folder,
                                                      ChildConsole console) {
  native().start_hidden_detached_in(args, folder, console);
}

std::string NativeServicesOverride::system_directory() { return native().system_directory(); }

std::optional<std::string> NativeServicesOverride::user_default_locale_name() {
  return native().user_default_locale_name();
}

platform::LocalTime NativeServicesOverride::local_time_now() { return native().local_time_now(); }

std::string NativeServicesOverride::executable_path() { return native().executable_path(); }

std::uint32_t NativeServicesOverride::process_id() { return native().process_id(); }

// A set field wins: with packaged = true the answer is true even on an unpackaged run, while
// nullopt defers to the native answer.
bool NativeServicesOverride::packaged_mode() {
  return packaged ? *packaged : native().packaged_mode();
}

std::vector<std::string> NativeServicesOverride::known_folders() {
  return native().known_folders();
}

std::optional<std::string> NativeServicesOverride::user_profile_folder() {
  return native().user_profile_folder();
}

// The image name is passed as given, and the matching process ids come straight from the native
// list.
std::vector<std::uint32_t> NativeServicesOverride::running_processes(
    const std::string& image_name) {
  return native().running_processes(image_name);
}

bool NativeServicesOverride::registry_key_exists(platform::RegistryRoot root,
                                                 const std::string& key) {
  return native().registry_key_exists(root, key);
}

}  // namespace testing_support
