// Where the product is installed when the command line does not say.
#pragma once

#include <string>

namespace larkvane {

// The uninstall key of the product under HKCU/HKLM.
std::string uninstall_key();

// In packaged mode the running executable's folder; otherwise the registered "InstallLocation"
// (text only, taken as stored); otherwise LOCALAPPDATA\Programs\<APP_NAME>. Never throws.
std::string detect_install_path();

}  // namespace larkvane
