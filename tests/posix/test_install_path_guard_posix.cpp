// The install-path guard on a POSIX system with a bare environment: the home folder from the
// password database and the XDG user folders are protected whatever the variables say.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "installer/removal/install_path_guard.h"
#include "installer/windows_platform.h"
#include "support/sandbox.h"

using larkvane::install_path_refusal;
using larkvane::PathStyle;
using testing_support::Sandbox;

namespace {

// With every location variable unset, the folders the system itself knows are still protected
// (on Windows the shell's known folders and the profile: test_engine_guard_win).
TEST(InstallPathGuardPosix, TheSystemsOwnFoldersHoldWithABareEnvironment) {
  Sandbox box("bare guard");
  const std::string config = box.folder("config");
  const std::string sep(1, platform::SEPARATOR);
  std::ofstream(testing_support::fs_path(config + sep + "user-dirs.dirs"))
      << "# written by xdg-user-dirs-update\n"
      << "XDG_DESKTOP_DIR=\"" << box.path("redirected/Desktop") << "\"\n"
      << "XDG_DOCUMENTS_DIR=\"$HOME/Documents Elsewhere\"\n";
  for (const char* name : {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "HOME", "XDG_DATA_HOME",
                           "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    box.env().unset(name);
  }
  box.env().set("XDG_CONFIG_HOME", config);
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string home = entry->pw_dir;
  if (home == "/") GTEST_SKIP() << "this account's home is the root";

  const auto folders = larkvane::well_known_folders();
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {home, true},
      {home + sep + ".local" + sep + "share", true},
      {home + sep + "Documents Elsewhere", true},
      {box.path("redirected"), true},
      {box.path("redirected/Desktop"), true},
      {config, true},
      {box.path("redirected/Desktop/Larkvane"), false},
      {home + sep + "Documents Elsewhere" + sep + "Larkvane", false},
      {box.install(), false},
  };
  for (const auto& c : cases) {
    const auto reason = install_path_refusal(c.path, folders);
    EXPECT_EQ(reason.has_value(), c.refused) << c.path << ": " << reason.value_or("-");
  }
}

}  // namespace
