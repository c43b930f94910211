// The install-path guard with the folders this Windows reports: drive and share roots, the
// Windows and system folders, the profile and its folders refused; ordinary install folders not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/removal/install_path_guard.h"
#include "installer/windows_platform.h"

namespace {

std::string env(const char* name) { return platform::get_env(name).value_or(""); }

TEST(InstallPathGuardWindows, RefusalTableWithThisSystemsFolders) {
  const auto folders = larkvane::well_known_folders();
  const std::string profile = env("USERPROFILE");
  const std::string localappdata = env("LOCALAPPDATA");
  const std::string appdata = env("APPDATA");
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(localappdata.empty());
  struct Case {
    std::string path;
    bool refused;
  };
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
    EXPECT_EQ(reason.has_value(), c.refused) << "'" << c.path << "': " << reason.value_or("-");
  }
}

}  // namespace
