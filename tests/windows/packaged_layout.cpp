/*
 * Builds, inspects and tears down a Larkvane install laid out in the real per-user folders, with
 * its uninstall key under HKEY_CURRENT_USER. locate computes every path from LOCALAPPDATA,
 * APPDATA, the shell desktop and the temp folder without touching disk. make_packaged_layout
 * clears those paths, writes the install tree, the product items and canary-text foreign items,
 * and registers the key. After an uninstall, problems_after_uninstall reports product items still
 * present, foreign items changed and the key left behind; snapshot lists sizes and times for
 * comparisons, and remove_packaged_layout clears everything.
 */
#include "packaged_layout.h"

#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "installer/install_path.h"
#include "installer/windows_platform.h"
#include "support/sandbox.h"
#include "win32_test_support.h"

namespace wine_layout {
namespace {

namespace fs = std::filesystem;
using testing_support::fs_path;
using testing_support::utf8;

const char CANARY_TEXT[] = "not Larkvane's";

// Throws on an unset or empty variable instead of building paths from an empty root.
std::string env(const char* name) {
  const auto value = platform::get_env(name);
  if (!value || value->empty()) throw std::runtime_error(std::string(name) + " is not set");
  return *value;
}

std::string shell_desktop() {
  // Zero-filled so the buffer is terminated; the call's return code is not checked.
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, buffer);
  return win32_test::utf8(buffer);
}

// Truncates any earlier content; the state check after writing turns a failed open or write into
// an exception.
void write(const std::string& path, const std::string& content) {
  fs::create_directories(fs_path(path).parent_path());
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void set_text(HKEY key, const wchar_t* name, const std::string& value) {
  const std::wstring text = win32_test::wide(value);
  // The byte count includes the terminating null: "Larkvane" is 8 characters, so 9 wide
  // characters, so 18 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void register_uninstall_key(const std::string& install) {
  HKEY key = nullptr;
  const std::wstring path = win32_test::wide(larkvane::uninstall_key());
  // Creates the key or opens it if it is present, so a second registration overwrites the values.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the uninstall key");
  }
  const std::string uninstaller = platform::join(install, "Uninstall.exe");
  set_text(key, L"DisplayName", "Larkvane");
  set_text(key, L"InstallLocation", install);
  // Quoted so a path with blanks stays one argument; the quiet form adds /S after the quotes.
  set_text(key, L"UninstallString", "\"" + uninstaller + "\"");
  set_text(key, L"QuietUninstallString", "\"" + uninstaller + "\" /S");
  RegCloseKey(key);
}

std::string describe(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // A missing path and a failed status query both read as missing.
  if (error || !fs::exists(status)) return utf8(path) + " missing";
  std::string line = utf8(path);
  // Only regular files get a size; folders get only the write time, whose raw count is compared
  // between snapshots.
  if (fs::is_regular_file(status)) line += " size " + std::to_string(fs::file_size(path, error));
  const auto time = fs::last_write_time(path, error).time_since_epoch().count();
  return line + " time " + std::to_string(time);
}

}  // namespace

PackagedLayout locate() {
  PackagedLayout layout;
  const std::string local = env("LOCALAPPDATA");
  const std::string roaming = env("APPDATA");
  const std::string programs = platform::join(local, "Programs");
  layout.install = platform::join(programs, "Larkvane");
  layout.canary = platform::join(programs, "Larkvane Canary");
  layout.desktop = shell_desktop();
  layout.start_menu_root = platform::join(roaming, "Microsoft\\Windows\\Start Menu\\Programs");
  layout.temp = platform::temp_folder();
  // A Cyrillic folder and file name inside the install folder, later filled with 4096 bytes.
  layout.held_file = platform::join(layout.install, "voices\\Русский голос\\модель 1.bin");
  const std::string& menu = layout.start_menu_root;
  layout.product_items = {
      platform::join(layout.desktop, "Larkvane.lnk"),
      platform::join(menu, "Larkvane"),
      platform::join(menu, "Larkvane.lnk"),
      platform::join(menu, "Удалить Larkvane.lnk"),
      platform::join(menu, "Uninstall Larkvane.lnk"),
      platform::join(roaming, "Larkvane"),
      platform::join(local, "Larkvane"),
      platform::join(layout.temp, "Larkvane_Installer.log"),
      platform::join(layout.temp, "Ostrel_Uninstaller-2.log"),
      platform::join(layout.temp, "larkvane_dll_cache"),
      platform::join(layout.temp, "larkvane_cleanup_99999.cmd"),
  };
  // Foreign items resemble product ones, such as a sibling folder named Larkvane Canary or a
  // .log.bak next to the log, so a removal that matches too loosely changes them.
  layout.foreign_items = {
      platform::join(layout.canary, "keep.txt"),
      platform::join(layout.canary, "Larkvane\\inner.txt"),
      platform::join(layout.desktop, "Other App.lnk"),
      platform::join(menu, "Other App.lnk"),
      platform::join(layout.temp, "Larkvane_Installer.log.bak"),
  };
  return layout;
}

PackagedLayout make_packaged_layout(const std::vector<std::string>& programs) {
  const PackagedLayout layout = locate();
  // Clearing first removes what an earlier run left, so only what follows exists.
  remove_packaged_layout(layout);
  const std::string& install = layout.install;
  for (const std::string& program : programs) {
    fs::create_directories(fs_path(install));
    fs::copy_file(fs_path(program), fs_path(install) / fs_path(program).filename(),
                  fs::copy_options::overwrite_existing);
  }
  // A driver of the window brings the real one.
  if (!fs::exists(fs_path(platform::join(install, "Uninstall.exe")))) {
    write(platform::join(install, "Uninstall.exe"), "the window's stand-in");
  }
  // Written after the copies, so it replaces any copied program named Larkvane.exe.
  write(platform::join(install, "Larkvane.exe"), "the studio's stand-in");
  write(layout.held_file, std::string(4096, 'm'));
  write(platform::join(install, "voices\\Русский голос\\readme.txt"), "голос");
  write(platform::join(install, "data files\\sub folder\\deep\\table.dat"), "data");
  write(platform::join(install, "data files\\notes.txt"), "notes");
  fs::create_directories(fs_path(platform::join(install, "empty folder\\inner")));
  register_uninstall_key(install);

  for (const std::string& item : layout.product_items) {
    // An item is a folder unless its path holds .lnk, .log or .cmd: larkvane_dll_cache gets a
    // content.bin inside, while Larkvane_Installer.log is written as a file.
    const bool folder = item.find(".lnk") == std::string::npos &&
                        item.find(".log") == std::string::npos &&
                        item.find(".cmd") == std::string::npos;
    write(folder ? platform::join(item, "content.bin") : item, "Larkvane's");
  }
  // The Start-menu folder also gets a shortcut inside, so removing it means removing a nonempty
  // folder.
  write(platform::join(layout.start_menu_root, "Larkvane\\Uninstall Larkvane.lnk"), "shortcut");
  for (const std::string& item : layout.foreign_items) write(item, CANARY_TEXT);
  return layout;
}

void remove_packaged_layout(const PackagedLayout& layout) {
  std::error_code ignored;
  // Every error is ignored, so this works on a layout that was partly built or never built.
  for (const std::string& path : {layout.install, layout.canary}) {
    fs::remove_all(fs_path(path), ignored);
  }
  for (const auto* items : {&layout.product_items, &layout.foreign_items}) {
    for (const std::string& item : *items) fs::remove_all(fs_path(item), ignored);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, win32_test::wide(larkvane::uninstall_key()).c_str());
}

std::vector<std::string> snapshot(const PackagedLayout& layout) {
  std::vector<std::string> lines;
  std::error_code ignored;
  // Each root is described before its entries; the items and the key state follow.
  for (const std::string& root : {layout.install, layout.canary}) {
    lines.push_back(describe(fs_path(root)));
    for (auto it = fs::recursive_directory_iterator(fs_path(root), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      lines.push_back(describe(it->path()));
    }
  }
  for (const auto* items : {&layout.product_items, &layout.foreign_items}) {
    for (const std::string& item : *items) lines.push_back(describe(fs_path(item)));
  }
  lines.push_back(uninstall_key_exists() ? "uninstall key present" : "uninstall key missing");
  return lines;
}

bool uninstall_key_exists() {
  HKEY key = nullptr;
  const std::wstring path = win32_test::wide(larkvane::uninstall_key());
  // Read access suffices; the result is true only when the key opens.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

std::vector<std::string> problems_after_uninstall(const PackagedLayout& layout) {
  std::vector<std::string> problems;
  std::error_code ignored;
  for (const std::string& item : layout.product_items) {
    // symlink_status counts a link left at the path as staying, even if its target is gone.
    if (fs::exists(fs::symlink_status(fs_path(item), ignored)))
      problems.push_back(item + " stayed");
  }
  for (const std::string& item : layout.foreign_items) {
    // A missing foreign item reads as empty and so counts as changed.
    if (testing_support::read_bytes(item) != CANARY_TEXT) problems.push_back(item + " changed");
  }
  if (uninstall_key_exists()) problems.push_back("the uninstall key stayed");
  return problems;
}

}  // namespace wine_layout
