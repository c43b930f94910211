// A packaged Larkvane installation laid out where a real one lives in the Wine prefix: the
// program under %LOCALAPPDATA%\Programs\Larkvane with nested Cyrillic and blank-holding folders,
// its HKCU uninstall key, the desktop shortcut in the shell's desktop folder, the Start-menu
// folder and loose shortcuts, both settings folders and old temporary files; beside them a
// canary folder and foreign shortcuts that no uninstall may touch. The end-to-end tests use it,
// and so can any driver of the real programs through the tool `larkvane_packaged_layout.exe`.
#pragma once

#include <string>
#include <vector>

namespace wine_layout {

struct PackagedLayout {
  std::string install;  // ASCII: Wine's cmd reads a batch file in the OEM code page
  std::string canary;
  std::string desktop;  // SHGetFolderPathW(CSIDL_DESKTOPDIRECTORY)
  std::string start_menu_root;
  std::string temp;
  std::string held_file;  // a nested file below a Cyrillic folder name
  // What an uninstall with settings removes outside the install folder (files and folders).
  std::vector<std::string> product_items;
  // What no uninstall may touch.
  std::vector<std::string> foreign_items;
};

// The places, from the environment and the shell; nothing is made.
PackagedLayout locate();

// Removes whatever an earlier layout left, then lays out a fresh one with `programs` copied into
// the install folder under their own names. Throws std::runtime_error when a step fails.
PackagedLayout make_packaged_layout(const std::vector<std::string>& programs);

// Removes everything the layout made, canary and foreign items included; the uninstall key too.
void remove_packaged_layout(const PackagedLayout& layout);

// Every file and folder of the layout with its size and modification time, and the uninstall
// key's values: two snapshots are equal when nothing of the layout changed.
std::vector<std::string> snapshot(const PackagedLayout& layout);

bool uninstall_key_exists();

// What of the product is still there (everything but the install folder, which the self-delete
// takes after exit), and which foreign item is missing or changed; empty when all is as an
// uninstall with settings leaves it.
std::vector<std::string> problems_after_uninstall(const PackagedLayout& layout);

}  // namespace wine_layout
