// Trees and sandboxes for the benchmark drivers: an installation of a given number of files,
// 100 to a folder, three levels deep, and around it the user's folders that the other stages
// visit (desktop, Start menu, settings, temporary folder).
#pragma once

#include <string>

namespace bench {

inline constexpr int FILES_PER_FOLDER = 100;

// DIR holding `files` files of 23 bytes, FILES_PER_FOLDER to a folder; the folders are
// runtime_A/package_B/module_C, ten of each below the first level. False (with a message on
// standard error) when something cannot be made.
bool make_tree(const std::string& dir, long files);

// SANDBOX/install (the tree and the spared "Uninstall.exe"), SANDBOX/temp, SANDBOX/profile with
// the desktop shortcut, and SANDBOX/appdata and SANDBOX/localappdata with the Start-menu folder,
// its loose shortcuts and the settings folders. The bench script points TEMP, TMP, USERPROFILE,
// APPDATA and LOCALAPPDATA at these folders.
bool make_sandbox(const std::string& sandbox, long files);

}  // namespace bench
