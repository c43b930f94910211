/*
 * Gives each test a folder of its own and clears it up afterwards. Sandbox makes a uniquely named
 * folder under the system temp folder, creates the standard subfolders and canary files, and
 * points the profile variables into it through its ScopedEnv. Its destructor body restores owner
 * bits and removes the tree; only after that is env_ destroyed, which puts the variables back. The
 * free helpers convert UTF-8 text to paths and back, read files and make links.
 */
#include "support/sandbox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "installer/windows_platform.h"

namespace testing_support {
namespace fs = std::filesystem;

// Each byte is taken as a UTF-8 code unit, so the path never passes through the narrow code page.
fs::path fs_path(const std::string& utf8_text) {
  return fs::path(std::u8string(utf8_text.begin(), utf8_text.end()));
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file that cannot be opened reads as an empty string.
std::string read_bytes(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool make_link(const std::string& target, const std::string& link, bool to_folder) {
  std::error_code error;
  if (to_folder) {
    fs::create_directory_symlink(fs_path(target), fs_path(link), error);
  } else {
    fs::create_symlink(fs_path(target), fs_path(link), error);
  }
  // Success needs both no error and a link actually present at `link`.
  return !error && fs::is_symlink(fs::symlink_status(fs_path(link), error));
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::set_env(name, *value);
    } else {
      platform::unset_env(name);
    }
  }
}

// Only the first value is kept: with TEMP at "a", set("b") then set("c") still restores "a". A
// variable that was absent is saved as nullopt and is unset again at the end.
void ScopedEnv::remember(const std::string& name) {
  if (!saved_.count(name)) saved_[name] = platform::get_env(name);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::set_env(name, value);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  platform::unset_env(name);
}

Sandbox::Sandbox(const std::string& name_hint) {
  // Steady-clock ticks plus a counter shared by every Sandbox keep two names apart even within one
  // tick, as in larkvane-test-<ticks>-0-sandbox and larkvane-test-<ticks>-1-sandbox.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path base =
      fs::temp_directory_path() / fs_path("larkvane-test-" + std::to_string(stamp) + "-" +
                                          std::to_string(counter++) + "-" + name_hint);
  fs::create_directories(base);
  // Canonical form resolves any links in the temp path, so root_ holds the resolved path in the
  // platform's normal form.
  root_ = platform::normal_form(utf8(fs::canonical(base)));
  for (const char* sub : {"install", "temp", "profile/AppData/Roaming", "profile/AppData/Local",
                          "profile/Desktop", "canary/inner"}) {
    folder(sub);
  }
  file("canary/keep.txt", "canary");
  file("canary/inner/deep.txt", "canary");
  env_.set("TEMP", temp());
  env_.set("TMP", temp());
  env_.set("USERPROFILE", profile());
  env_.set("APPDATA", appdata());
  env_.set("LOCALAPPDATA", localappdata());
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // Restore write permission that a test may have taken away, then remove everything.
  for (auto it = fs::recursive_directory_iterator(fs_path(root_), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped because permissions follows them and could change files outside the
    // sandbox.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(fs_path(root_), ignored);
}

// Both slash kinds become the platform separator, so "profile/AppData\\Local" works on either
// system.
std::string Sandbox::path(const std::string& relative) const {
  std::string native = relative;
  for (char& c : native) {
    if (c == '/' || c == '\\') c = platform::SEPARATOR;
  }
  return platform::join(root_, native);
}

std::string Sandbox::file(const std::string& relative, const std::string& content) const {
  const std::string full = path(relative);
  fs::create_directories(fs_path(full).parent_path());
  std::ofstream(fs_path(full), std::ios::binary) << content;
  return full;
}

std::string Sandbox::folder(const std::string& relative) const {
  const std::string full = path(relative);
  fs::create_directories(fs_path(full));
  return full;
}

bool Sandbox::exists(const std::string& relative) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present.
  return fs::symlink_status(fs_path(path(relative)), error).type() != fs::file_type::not_found;
}

// A missing folder gives an empty list, and sorting makes the order independent of the file
// system.
std::vector<std::string> Sandbox::listing(const std::string& relative) const {
  std::vector<std::string> out;
  const fs::path base = fs_path(path(relative));
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(base, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    out.push_back(utf8(it->path().lexically_relative(base).generic_u8string()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool Sandbox::canary_intact() const {
  // Sorted order puts "inner" before "inner/deep.txt", which comes before "keep.txt".
  const std::vector<std::string> expected{"inner", "inner/deep.txt", "keep.txt"};
  if (listing("canary") != expected) return false;
  for (const char* name : {"canary/keep.txt", "canary/inner/deep.txt"}) {
    std::ifstream in(fs_path(path(name)), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content != "canary") return false;
  }
  return true;
}

std::string Sandbox::unreadable_path() const {
  // If platform::exists throws FileSystemError, the name counts as unreadable; a plain true or
  // false answer returns empty.
  const std::string unreadable = path(std::string(300, 'n'));
  try {
    platform::exists(unreadable);
  } catch (const platform::FileSystemError&) {
    return unreadable;
  }
  return {};
}

}  // namespace testing_support
