/*
 * Gives tests a Windows service layer they can script and inspect. Registry reads and deletions
 * work on the in-memory `registry` map; `refused_keys` and `delete_outcomes` can force failures.
 * Most other calls append their arguments to public vectors and then run an optional handler. When
 * a presence flag is cleared, the matching call throws `PlatformError`. When `processes` is unset
 * or `registry_present` is false, process listing and key-existence checks fall through to the
 * base `Services`.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

using platform::PlatformError;
using platform::RegistryDeleteOutcome;

void FakeServices::set_registry_value(platform::RegistryRoot root, const std::string& key,
                                      const std::string& name, platform::RegistryValue value) {
  // `operator[]` creates the key's inner map if it is missing, and a value with the same name is
  // overwritten.
  registry[{root, key}][name] = std::move(value);
}

std::optional<platform::RegistryValue> FakeServices::registry_read(platform::RegistryRoot root,
                                                                   const std::string& key,
                                                                   const std::string& value_name) {
  // Absence is checked before refusal, so with `registry_present` false even a refused key throws
  // the "not available" error.
  if (!registry_present) throw PlatformError("RegOpenKeyExW is not available");
  const Key id{root, key};
  if (std::find(refused_keys.begin(), refused_keys.end(), id) != refused_keys.end()) {
    throw PlatformError("[WinError 5] Access is denied");
  }
  const auto found = registry.find(id);
  if (found == registry.end()) return std::nullopt;
  const auto value = found->second.find(value_name);
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

platform::RegistryDeletion FakeServices::registry_delete_key(platform::RegistryRoot root,
                                                             const std::string& key) {
  const Key id{root, key};
  // A scripted outcome wins over existence. A scripted `deleted` on a key that was never set still
  // records the deletion, because erasing a missing key does nothing.
  const auto scripted = delete_outcomes.find(id);
  if (scripted != delete_outcomes.end()) {
    switch (scripted->second) {
      case RegistryDeleteOutcome::deleted:
        break;
      case RegistryDeleteOutcome::not_found:
        return {RegistryDeleteOutcome::not_found, {}};
      case RegistryDeleteOutcome::access_denied:
        return {RegistryDeleteOutcome::access_denied, "[WinError 5] Access is denied"};
      case RegistryDeleteOutcome::failed:
        return {RegistryDeleteOutcome::failed, "[WinError 1018] Illegal operation on a key"};
    }
  } else if (registry.find(id) == registry.end()) {
    return {RegistryDeleteOutcome::not_found, {}};
  }
  // Only an existing unscripted key or a scripted `deleted` reaches this point.
  registry.erase(id);
  deleted_keys.push_back(id);
  return {RegistryDeleteOutcome::deleted, {}};
}

std::string FakeServices::shell_desktop_folder() {
  if (!desktop_folder) throw PlatformError("SHGetFolderPathW is not available");
  return *desktop_folder;
}

std::int32_t FakeServices::dwm_set_window_attribute(std::uintptr_t hwnd, std::uint32_t attribute,
                                                    std::int32_t value) {
  if (!dwm_present) throw PlatformError("dwmapi.dll cannot be loaded");
  dwm_calls.push_back({hwnd, attribute, value});
  // The answer comes from `dwm_result` applied to the call just recorded, so a test can fail
  // chosen attributes.
  return dwm_result(dwm_calls.back());
}

std::int32_t FakeServices::set_window_composition_attribute(std::uintptr_t, void* data) {
  if (!composition_present) {
    throw PlatformError("user32.dll has no entry point SetWindowCompositionAttribute");
  }
  // The record and the accent policy it points at, as the call would read them.
  struct Header {
    std::int32_t attribute;
    void* data;
    std::size_t size;
  };
  Header header;
  // `data` is read as a header whose `data` and `size` fields locate the payload. The record is
  // the header bytes followed by that payload; a payload of 16 bytes gives `sizeof header + 16`
  // bytes.
  std::memcpy(&header, data, sizeof header);
  std::vector<unsigned char> bytes(sizeof header + header.size);
  std::memcpy(bytes.data(), data, sizeof header);
  std::memcpy(bytes.data() + sizeof header, header.data, header.size);
  composition_records.push_back(std::move(bytes));
  return composition_result;
}

void FakeServices::set_process_dpi_awareness(std::int32_t value) {
  // The call is recorded before the failure check, so a failing call still shows up in
  // `dpi_calls`.
  dpi_calls.push_back(value);
  if (dpi_fails) throw PlatformError("[WinError 5] Access is denied");
}

void FakeServices::set_app_user_model_id(const std::string& id) { app_id_calls.push_back(id); }

void FakeServices::run_hidden_waited(const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout) {
  waited_children.push_back(args);
  waited_timeouts.push_back(timeout);
  // The handler runs after the call is recorded, so a handler that throws or blocks still leaves
  // the call visible. The screenshot test blocks here on a gate.
  if (waited_handler) waited_handler(args);
}

void FakeServices::start_hidden_detached(const std::vector<std::string>& args) {
  detached_children.push_back(args);
  if (detached_handler) detached_handler(args);
}

void FakeServices::start_hidden_detached_in(const std::vector<std::string>& args,
                                            const std::string& folder, ChildConsole console) {
  // Each call lands in both `detached_children` and `detached_places`, so the two lists stay
  // index-aligned.
  detached_children.push_back(args);
  detached_places.emplace_back(folder, console);
  if (detached_handler) detached_handler(args);
}

std::optional<std::string> FakeServices::user_default_locale_name() {
  if (!locale) throw PlatformError("GetUserDefaultLocaleName failed");
  return locale;
}

std::vector<std::uint32_t> FakeServices::running_processes(const std::string& image_name) {
  // An unset `processes` defers to the base implementation.
  if (!processes) return Services::running_processes(image_name);
  const auto found = processes->find(image_name);
  return found == processes->end() ? std::vector<std::uint32_t>{} : found->second;
}

bool FakeServices::registry_key_exists(platform::RegistryRoot root, const std::string& key) {
  if (!registry_present) return Services::registry_key_exists(root, key);
  const Key id{root, key};
  // A refused key counts as existing even if it holds no values.
  if (std::find(refused_keys.begin(), refused_keys.end(), id) != refused_keys.end()) return true;
  return registry.find(id) != registry.end();
}

}  // namespace testing_support
