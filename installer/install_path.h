// Where the product is installed when the command line does not say.
#pragma once

#include <string>
#include <string_view>

namespace larkvane {

// The uninstall key of the product under HKCU/HKLM.
std::string uninstall_key();

// The install path as the program holds it from the moment it has one: on Windows with
// backslashes and no trailing separator (a drive root keeps its own), so that the welcome page,
// the confirmation, the log and the self-delete script all show one text; elsewhere unchanged.
// Nothing else changes: no letter case, no link resolved. Never throws but for lack of memory.
std::string windows_form(std::string_view path);

// In packaged mode the running executable's folder; otherwise the registered "InstallLocation"
// (text only, taken as stored); otherwise LOCALAPPDATA\Programs\<APP_NAME>. Never throws.
std::string detect_install_path();

}  // namespace larkvane
