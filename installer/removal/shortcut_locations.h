// Where the product's shortcuts live. The shortcut stage removes them from here and a dry run
// looks for them here, so both name the same places.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkvane {

// The profile's Desktop, then the shell's desktop folder when it is another one. A shell query
// that fails is logged as its WARNING and leaves the profile's Desktop alone.
std::vector<std::string> desktop_folders();

// The Start menu's Programs folder from APPDATA; nullopt (with its WARNING) when APPDATA is no
// full path.
std::optional<std::string> start_menu_root();

// The loose Start-menu shortcuts, in the order they are removed.
std::vector<std::string> loose_shortcut_names();

}  // namespace larkvane
