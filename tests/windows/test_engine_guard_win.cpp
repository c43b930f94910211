// The install-path guard with the folders this Windows reports: drive and share roots, the
// Windows and system folders, the profile and its folders refused; ordinary install folders not.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/removal/install_path_guard.h"
#include "installer/windows_platform.h"
#include "support/sandbox.h"
#include "windows/win32_test_support.h"

namespace {

// An unset variable becomes the empty string.
std::string env(const char* name) { return platform::get_env(name).value_or(""); }

TEST(InstallPathGuardWindows, RefusalTableWithThisSystemsFolders) {
  const auto folders = larkvane::well_known_folders();
  const std::string profile = env("USERPROFILE");
  const std::string localappdata = env("LOCALAPPDATA");
  const std::string appdata = env("APPDATA");
  // An empty profile would turn the cases below into paths such as "\\Desktop".
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(localappdata.empty());
  struct Case {
    std::string path;
    bool refused;
  };
  // Roots, bare drives, a relative name and the system folders are expected to be refused in any
  // spelling, and a profile reached through ".." still counts as its parent. Folders below them
  // that are named for the product are not refused.
  const std::vector<Case> cases = {
      {"C:\\", true},
      {"C:", true},
      {"c:/", true},
      {"Larkvane", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"C:\\Windows", true},
      {"c:\\WINDOWS\\", true},
      {platform::services().system_directory(), true},
      {env("ProgramFiles"), true},
      {env("ProgramData"), true},
      {profile, true},
      {profile + "\\..", true},
      {profile + "\\Desktop", true},
      {profile + "\\Documents", true},
      {appdata, true},
      {appdata + "\\Microsoft\\Windows\\Start Menu\\Programs", true},
      {localappdata, true},
      {localappdata + "\\Programs", true},
      {platform::temp_folder(), true},
      {"C:\\Program Files\\Larkvane", false},
      {localappdata + "\\Programs\\Larkvane", false},
      {"D:\\Apps\\Larkvane", false},
      {"\\\\server\\share\\Larkvane", false},
      {platform::temp_folder() + "\\larkvane-test\\install", false},
  };
  for (const Case& c : cases) {
    const auto reason = larkvane::install_path_refusal(c.path, folders);
    // The refusal reason is printed with the path, or "-" when the path was let through.
    EXPECT_EQ(reason.has_value(), c.refused) << "'" << c.path << "': " << reason.value_or("-");
  }
}

}  // namespace

namespace {

// A value of the user's shell folders set for the scope of a test, the old one put back after.
class ShellFolderRedirect {
 public:
  // Creates the key if it is absent. The value's size is queried first, then its bytes and type
  // are saved so they can be put back unchanged.
  ShellFolderRedirect(const wchar_t* name, const std::wstring& folder) : name_(name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                    &key_, nullptr);
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      saved_.resize(size);
      RegQueryValueExW(key_, name, nullptr, &type_, saved_.data(), &size);
      had_value_ = true;
    }
    RegSetValueExW(key_, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  }
  ~ShellFolderRedirect() {
    // Writes back the saved bytes with their original type, or deletes the value this object
    // created.
    if (had_value_) {
      RegSetValueExW(key_, name_, 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueW(key_, name_);
    }
    RegCloseKey(key_);
  }
  ShellFolderRedirect(const ShellFolderRedirect&) = delete;
  ShellFolderRedirect& operator=(const ShellFolderRedirect&) = delete;

 private:
  static constexpr const wchar_t* KEY =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  const wchar_t* name_;
  HKEY key_ = nullptr;
  // The type used when no value existed; the query overwrites it when one does.
  DWORD type_ = REG_EXPAND_SZ;
  std::vector<BYTE> saved_;
  bool had_value_ = false;
};

// The shell's own folders are protected with no variable naming them: the redirected Desktop
// and Documents (so their common parent), Public, Downloads, and the profile itself.
TEST(InstallPathGuardWindows, TheShellsKnownFoldersAndTheProfileHoldWithABareEnvironment) {
  testing_support::Sandbox box("known folders");
  const std::string redirected = box.folder("Redirected");
  const ShellFolderRedirect desktop(L"Desktop", win32_test::wide(redirected + "\\Desktop"));
  const ShellFolderRedirect documents(L"Personal", win32_test::wide(redirected + "\\Documents"));
  // Taken from the platform services before the environment is emptied, as the profile the system
  // itself reports.
  const auto system_profile = platform::services().user_profile_folder();
  ASSERT_TRUE(system_profile.has_value());
  // With these variables unset, the guard can only learn these folders from the shell and the
  // registry.
  for (const char* name : {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "ProgramData", "PUBLIC"}) {
    box.env().unset(name);
  }
  // Gathered only after the redirections and the unset variables are in place, so that it sees
  // both.
  const auto folders = larkvane::well_known_folders();
  struct Case {
    std::string path;
    bool refused;
  };
  // Refused are the redirected folders, their common parent, Public, the users folder and the
  // profile with its standard folders; a product-named folder below any of them is let through.
  const std::vector<Case> cases = {
      {redirected, true},
      {redirected + "\\Desktop", true},
      {redirected + "\\Documents\\", true},
      {redirected + "\\Desktop\\Larkvane", false},
      {"C:\\users\\Public", true},
      {"C:\\users\\Public\\Desktop", true},
      {"C:\\users", true},
      {*system_profile, true},
      {*system_profile + "\\Downloads", true},
      {*system_profile + "\\Saved Games", true},
      {*system_profile + "\\Downloads\\Larkvane", false},
      {"C:\\ProgramData", true},
      {"C:\\ProgramData\\Larkvane", false},
  };
  for (const Case& c : cases) {
    const auto reason = larkvane::install_path_refusal(c.path, folders);
    EXPECT_EQ(reason.has_value(), c.refused) << "'" << c.path << "': " << reason.value_or("-");
  }
}

}  // namespace
