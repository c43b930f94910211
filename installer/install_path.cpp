/*
 * Works out the product's install folder from three sources in turn: the running executable's
 * folder in packaged mode, then the text "InstallLocation" value under the current user's
 * uninstall key, then a folder named after the product under LOCALAPPDATA\Programs. A lookup that
 * throws or finds nothing falls through to the next rule.
 */
#include "installer/install_path.h"

#include <optional>

#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

std::optional<std::string> registered_location() {
  try {
    const auto value = platform::services().registry_read(platform::RegistryRoot::current_user,
                                                          uninstall_key(), "InstallLocation");
    // Only a text value is taken; a value of any other type is ignored, as if it were absent.
    if (value && value->type == platform::RegistryValue::Type::text) return value->text;
  } catch (const std::exception&) {
    // Refused access or an absent registry: the default rule answers instead.
  }
  return std::nullopt;
}

std::string executable_folder() {
  const std::string exe = platform::services().executable_path();
  const std::string_view name = platform::file_name(exe);
  std::string folder = exe.substr(0, exe.size() - name.size());
  // The size check keeps a one-character folder such as "/" whole; "C:\App\Uninstall.exe" gives
  // "C:\App\" from the substr and "C:\App" after the pop.
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace

std::string uninstall_key() {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(utils::APP_NAME);
}

std::string windows_form(std::string_view path) {
  // On a backslash platform the path goes through normal_form; elsewhere the text is returned as
  // given.
  if constexpr (platform::SEPARATOR == '\\') return platform::normal_form(path);
  return std::string(path);
}

std::string detect_install_path() {
  if (platform::services().packaged_mode()) {
    try {
      return executable_folder();
    } catch (const std::exception&) {
      // Without its own path a packaged program falls back on the development rules.
    }
  }
  if (auto location = registered_location()) return *location;
  const std::string programs =
      platform::join(platform::get_env("LOCALAPPDATA").value_or(""), "Programs");
  return platform::join(programs, utils::APP_NAME);
}

}  // namespace larkvane
