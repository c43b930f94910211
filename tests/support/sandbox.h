// A fresh folder per test with TEMP, TMP, USERPROFILE, APPDATA and LOCALAPPDATA pointed into it,
// and a canary folder beside the install folder that no removal may touch.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// UTF-8 text to a path and back, without the ANSI code page getting in the way on Windows.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8(const std::filesystem::path& path);

// The whole content of a file, byte for byte.
std::string read_bytes(const std::string& path);

// A symbolic link at `link` to `target`; false where the system cannot make one (Wine).
bool make_link(const std::string& target, const std::string& link, bool to_folder);

// Restores the named environment variables when it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

class Sandbox {
 public:
  // `name_hint` becomes part of the folder name (blanks, Cyrillic, "%" allowed).
  explicit Sandbox(const std::string& name_hint = "sandbox");
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const;  // root joined with a relative path
  std::string install() const { return path("install"); }
  std::string temp() const { return path("temp"); }
  std::string profile() const { return path("profile"); }
  std::string appdata() const { return path("profile/AppData/Roaming"); }
  std::string localappdata() const { return path("profile/AppData/Local"); }
  std::string canary() const { return path("canary"); }

  // Creates a file (and its folders) with `content`; returns its full path.
  std::string file(const std::string& relative, const std::string& content = "x") const;
  std::string folder(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Every entry below `relative`, as sorted relative paths with "/" separators.
  std::vector<std::string> listing(const std::string& relative) const;
  // True when the canary folder holds exactly what the constructor put there.
  bool canary_intact() const;
  // A path below the root whose last name is longer than any file system allows, so that its
  // existence test fails for another reason than absence; empty where the system reads such a
  // name as simply absent (Windows).
  std::string unreadable_path() const;

  ScopedEnv& env() { return env_; }

 private:
  std::string root_;
  ScopedEnv env_;
};

}  // namespace testing_support
