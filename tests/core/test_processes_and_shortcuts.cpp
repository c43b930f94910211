// The process and shortcut stages: the termination command through the fake platform, the
// shortcut blocks against a sandboxed profile with the fake shell folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using larkvane::Localization;
using larkvane::UninstallEngine;
using testing_support::FakeServices;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;
using Strings = std::vector<std::string>;

// Settings removal is off and no notifications are passed; each test calls one stage directly, so
// run() and its progress reports are never used here.
UninstallEngine engine_for(const std::string& install, const Localization& loc) {
  return UninstallEngine(install, false, loc, {});
}

// A link in the sandbox, or false where the system cannot make one (Wine).
bool make_folder_link(const std::string& target, const std::string& link) {
  // The error_code overloads keep a refused link from throwing. The symlink_status check then
  // confirms that a link, not a plain folder, sits at `link`, so a test can skip rather than run
  // against the wrong thing.
  std::error_code error;
  fs::create_directory_symlink(fs_path(target), fs_path(link), error);
  return !error && fs::is_symlink(fs::symlink_status(fs_path(link), error));
}

// ---------------------------------------------------------------------------------------------
// _kill_processes

TEST(KillProcesses, TaskkillByFullPathWithTenSecondsAndItsRecords) {
  // `child` stands in for the waited child process: a throw plays a failed start or a time-out,
  // and nullptr lets it end normally; `expected` is the full log.
  struct Case {
    const char* name;
    std::function<void(const Strings&)> child;
    Strings expected;
  };
  const Case cases[] = {
      {"ends", nullptr, {"INFO Процессы Larkvane завершены"}},
      {"cannot start",
       [](const Strings&) { throw platform::PlatformError("[WinError 2] file not found"); },
       {"WARNING Ошибка завершения процессов: [WinError 2] file not found"}},
      {"hangs past the time-out",
       [](const Strings&) { throw platform::PlatformError("timed out after 10 s; killed"); },
       {"WARNING Ошибка завершения процессов: timed out after 10 s; killed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFake scope;
    // The fake runs this handler in place of a real child and records the command line and
    // time-out it was given.
    scope.fake.waited_handler = c.child;
    LogCapture log;
    const Localization loc("en");
    // The install folder plays no part here, because the command names the image, not a path.
    engine_for("unused", loc)._kill_processes();
    EXPECT_EQ(log.lines(), c.expected);
    ASSERT_EQ(scope.fake.waited_children.size(), 1u);
    // Exactly one child: taskkill from the system folder, /F to force it and /IM to match by image
    // name.
    EXPECT_EQ(scope.fake.waited_children[0],
              (Strings{platform::join(scope.fake.system_dir, "taskkill.exe"), "/F", "/IM",
                       "Larkvane.exe"}));
    // The ten-second limit reaches the fake as milliseconds, once per run.
    EXPECT_EQ(scope.fake.waited_timeouts,
              std::vector<std::chrono::milliseconds>{std::chrono::seconds(10)});
  }
}

TEST(KillProcesses, NoSystemFolderIsAFailureToStart) {
  // Only the system-folder query is overridden, so the taskkill path cannot be built at all.
  struct NoSystemFolder : FakeServices {
    std::string system_directory() override {
      throw platform::PlatformError("GetSystemDirectoryW failed");
    }
  } fake;
  // Installs this fake for the scope in place of the ScopedFake the other tests use.
  platform::ScopedServices scope(fake);
  LogCapture log;
  const Localization loc("en");
  engine_for("unused", loc)._kill_processes();
  EXPECT_EQ(log.lines(),
            Strings{"WARNING Ошибка завершения процессов: GetSystemDirectoryW failed"});
  // No child was started, and the failure gives the same warning as a start that fails.
  EXPECT_TRUE(fake.waited_children.empty());
}

// ---------------------------------------------------------------------------------------------
// _remove_shortcuts, block 1

struct ShortcutsFixture : ::testing::Test {
  // Each member is built in order, so the paths below can use `box`.
  Sandbox box{"shortcuts"};
  ScopedFake scope;
  LogCapture log;
  Localization loc{"en"};
  // The Programs folder under the sandboxed profile, where the Start menu blocks look for the
  // product's folder and its loose shortcuts.
  std::string start_menu_root =
      box.path("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
  std::string start_menu = platform::join(start_menu_root, "Larkvane");

  // A fresh engine on each call, so several runs in one test each start the stage from scratch.
  void run_stage() { engine_for(box.install(), loc)._remove_shortcuts(); }
};

TEST_F(ShortcutsFixture, DesktopListHoldsOneEntryPerFolder) {
  // The shortcut is a folder, so each attempt to delete it leaves one WARNING: the number of
  // WARNINGs is the number of times the folder was searched.
  const std::string desktop = box.path("profile/Desktop");
  // Folders with the shortcut's name cannot be deleted as files, so they survive every run and can
  // be searched again.
  box.folder("profile/Desktop/Larkvane.lnk");
  box.folder("other desktop/Larkvane.lnk");
  // Each pair holds the shell's answer and the expected number of searches. The profile desktop
  // with a trailing separator or a doubled slash is the same folder, so it is searched once. An
  // empty answer, or a missing folder, adds nothing, which also gives 1. A different desktop that
  // exists adds a second search, which gives 2.
  std::vector<std::pair<std::string, int>> cases = {
      {desktop + platform::SEPARATOR, 1}, {desktop + "/" + "/", 1}, {"", 1},
      {box.path("elsewhere"), 1},  // not a folder that exists: passed over
      {box.path("other desktop"), 2},
  };
  // Where names ignore case, the upper-cased profile desktop is the same folder too, and must not
  // add a search.
  if (platform::NAMES_IGNORE_CASE) {
    std::string other_case = desktop;
    for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    cases.emplace_back(other_case, 1);
  }
  for (const auto& [shell_answer, searches] : cases) {
    SCOPED_TRACE(shell_answer);
    // What the fake's shell query reports as the desktop folder for this run.
    scope.fake.desktop_folder = shell_answer;
    // Clearing the log before each run keeps the warning count to this case alone.
    log.clear();
    run_stage();
    int warnings = 0;
    for (const auto& record : log.records()) {
      if (record.level != logging::Level::warning) continue;
      // rfind(prefix, 0) == 0 tests for a prefix. Any warning other than a failed shortcut
      // deletion fails the case.
      EXPECT_EQ(record.message.rfind("Не удалось удалить ярлык: ", 0), 0u) << record.message;
      ++warnings;
    }
    EXPECT_EQ(warnings, searches);
  }
}

TEST_F(ShortcutsFixture, RedirectedDesktopGetsItsOwnDeletionAfterTheProfiles) {
  const std::string in_profile = box.file("profile/Desktop/Larkvane.lnk");
  const std::string redirected = box.file("redirected desktop/Larkvane.lnk");
  box.file("redirected desktop/Other.lnk");
  scope.fake.desktop_folder = box.path("redirected desktop");
  run_stage();
  // The profile's desktop is handled first and the redirected one after it, one record each.
  EXPECT_EQ(log.lines(),
            (Strings{"INFO Удалён ярлык: " + in_profile, "INFO Удалён ярлык: " + redirected}));
  EXPECT_FALSE(box.exists("profile/Desktop/Larkvane.lnk"));
  EXPECT_FALSE(box.exists("redirected desktop/Larkvane.lnk"));
  // Only the product's shortcut name is matched, so another .lnk in the same folder stays.
  EXPECT_TRUE(box.exists("redirected desktop/Other.lnk"));
}

TEST_F(ShortcutsFixture, FailedShellQueryLeavesTheProfilesDesktop) {
  const std::string in_profile = box.file("profile/Desktop/Larkvane.lnk");
  // nullopt makes the fake's shell query fail. The stage warns and still handles the profile's own
  // desktop.
  scope.fake.desktop_folder = std::nullopt;
  run_stage();
  EXPECT_EQ(log.lines(),
            (Strings{"WARNING Shell API для Desktop не сработал: SHGetFolderPathW is not available",
                     "INFO Удалён ярлык: " + in_profile}));
}

TEST_F(ShortcutsFixture, UnsetProfileSkipsItsDesktopButNotTheShells) {
  box.file("Desktop/Larkvane.lnk");  // where an empty USERPROFILE would point, run from root
  const std::string shells = box.file("shell desktop/Larkvane.lnk");
  scope.fake.desktop_folder = box.path("shell desktop");
  // Unset and empty are both treated as "not set" and give the same records.
  for (const bool unset : {true, false}) {
    SCOPED_TRACE(unset);
    // Recreated each time, because the previous iteration deleted it.
    box.file("shell desktop/Larkvane.lnk");
    if (unset) {
      box.env().unset("USERPROFILE");
    } else {
      box.env().set("USERPROFILE", "");
    }
    const fs::path previous = fs::current_path();
    // With the working folder at the sandbox root, a path built from an empty USERPROFILE would
    // resolve to the planted Desktop shortcut.
    fs::current_path(fs_path(box.root()));
    log.clear();
    run_stage();
    fs::current_path(previous);
    EXPECT_EQ(log.lines(),
              (Strings{"WARNING Переменная окружения USERPROFILE не задана, пропущено: рабочий "
                       "стол профиля",
                       "INFO Удалён ярлык: " + shells}));
    // The planted file survives, so no relative desktop path was used.
    EXPECT_TRUE(box.exists("Desktop/Larkvane.lnk"));
  }
}

TEST_F(ShortcutsFixture, FailingDesktopExistenceTestLeavesTheStage) {
  // A name whose existence test throws; it is empty where the system reports such a name as
  // absent.
  const std::string unreadable = box.unreadable_path();
  if (unreadable.empty()) GTEST_SKIP() << "this system reports an over-long name as absent";
  box.env().set("USERPROFILE", unreadable);
  scope.fake.desktop_folder = "";
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk");
  // The desktop block lets its existence failure escape the stage, unlike the Start menu blocks
  // below.
  EXPECT_THROW(run_stage(), platform::FileSystemError);
  // The Start menu shortcut is still there, so the throw ended the stage before the Start menu was
  // reached.
  EXPECT_TRUE(
      box.exists("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk"));
}

// ---------------------------------------------------------------------------------------------
// _remove_shortcuts, blocks 2 and 3

TEST_F(ShortcutsFixture, StartMenuContentsRecordThenTheFolderGoes) {
  struct Case {
    Strings files;
    // A nested folder is listed by its top-level name only, as in 'sub'.
    std::vector<std::string> records;  // acceptable contents records (listing order varies)
  };
  const Case cases[] = {
      {{}, {"[]"}},
      {{"Larkvane.lnk"}, {"['Larkvane.lnk']"}},
      {{"Larkvane.lnk", "sub/Удалить Larkvane.lnk"},
       {"['Larkvane.lnk', 'sub']", "['sub', 'Larkvane.lnk']"}},
  };
  scope.fake.desktop_folder = "";
  for (const Case& c : cases) {
    // Recreated each round, because the previous round removed it.
    box.folder("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane");
    for (const auto& file : c.files) {
      box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/" + file);
    }
    log.clear();
    run_stage();
    const Strings lines = log.lines();
    // Exactly two records: the contents first, then the folder's removal.
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "INFO Содержимое папки меню Пуск: ";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u);
    // Either acceptable form passes, since listing order is not fixed.
    EXPECT_NE(std::find(c.records.begin(), c.records.end(), lines[0].substr(prefix.size())),
              c.records.end())
        << lines[0];
    EXPECT_EQ(lines[1], "INFO Удалена папка меню Пуск: " + start_menu);
    EXPECT_FALSE(fs::exists(fs_path(start_menu)));
  }
}

TEST_F(ShortcutsFixture, NoStartMenuFolderNoRecord) {
  scope.fake.desktop_folder = "";
  run_stage();
  // Without the folder there is no contents record, and no loose shortcut exists to remove.
  EXPECT_EQ(log.lines(), Strings{});
}

TEST_F(ShortcutsFixture, StartMenuFolderThatIsALinkIsReportedAndNotFollowed) {
  // The parent must exist before the link can be made inside it.
  box.folder("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
  if (!make_folder_link(box.canary(), start_menu)) GTEST_SKIP() << "no folder links here";
  const std::string loose = box.file(
      "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Uninstall Larkvane.lnk");
  scope.fake.desktop_folder = "";
  run_stage();
  const Strings lines = log.lines();
  // The contents are still recorded, the deletion is refused with a warning, and the
  // loose-shortcut block runs afterwards all the same.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("INFO Содержимое папки меню Пуск: [", 0), 0u);
  EXPECT_EQ(lines[1].rfind("WARNING Ошибка удаления папки из меню Пуск: ", 0), 0u);
  EXPECT_EQ(lines[2], "INFO Удалён отдельный ярлык: " + loose);
  EXPECT_TRUE(box.canary_intact());
  // Both the link and the canary it points to remain.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs_path(start_menu))));
}

TEST_F(ShortcutsFixture, LinkInsideTheStartMenuFolderGoesAsALink) {
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk");
  if (!make_folder_link(box.canary(), platform::join(start_menu, "into canary"))) {
    GTEST_SKIP() << "no folder links here";
  }
  scope.fake.desktop_folder = "";
  run_stage();
  EXPECT_EQ(log.lines().back(), "INFO Удалена папка меню Пуск: " + start_menu);
  // symlink_status checks that nothing remains at the path, not even a dangling link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs_path(start_menu))));
  EXPECT_TRUE(box.canary_intact());
}

TEST_F(ShortcutsFixture, LooseShortcutsInOrderAndAFailureDoesNotStopTheRest) {
  const std::string first =
      box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane.lnk");
  // A folder under the shortcut's name cannot be deleted as a file.
  const std::string second = box.folder(
      "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Удалить Larkvane.lnk");
  const std::string third = box.file(
      "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Uninstall Larkvane.lnk");
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Other.lnk");
  scope.fake.desktop_folder = "";
  // The three product names are tried one by one; a failure on one does not stop the next.
  run_stage();
  const Strings lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "INFO Удалён отдельный ярлык: " + first);
  // A warning starts with the path and is followed by the failure's own text.
  EXPECT_EQ(lines[1].rfind("WARNING Не удалось удалить: " + second + ": ", 0), 0u);
  EXPECT_EQ(lines[2], "INFO Удалён отдельный ярлык: " + third);
  // The folder that failed and the unrelated shortcut are all that is left.
  EXPECT_EQ(box.listing("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"),
            (Strings{"Other.lnk", "Удалить Larkvane.lnk"}));
}

TEST_F(ShortcutsFixture, StartMenuBlocksSwallowTheirExistenceFailures) {
  const std::string unreadable = box.unreadable_path();
  if (unreadable.empty()) GTEST_SKIP() << "this system reports an over-long name as absent";
  // With APPDATA unreadable, both Start menu blocks hit a failing existence test.
  box.env().set("APPDATA", unreadable);
  scope.fake.desktop_folder = "";
  run_stage();
  const Strings lines = log.lines();
  // Each block catches its own failure and warns, so there are two warnings and no throw.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("WARNING Ошибка удаления папки из меню Пуск: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("WARNING Ошибка удаления отдельных ярлыков: ", 0), 0u);
}

TEST_F(ShortcutsFixture, UnsetAppdataSkipsTheStartMenu) {
  // The shortcut is planted where a relative path built from an empty APPDATA would land.
  box.file("Microsoft/Windows/Start Menu/Programs/Larkvane.lnk");  // relative to an empty APPDATA
  scope.fake.desktop_folder = "";
  box.env().unset("APPDATA");
  const fs::path previous = fs::current_path();
  fs::current_path(fs_path(box.root()));
  run_stage();
  fs::current_path(previous);
  EXPECT_EQ(log.lines(), Strings{"WARNING Переменная окружения APPDATA не задана, пропущено: "
                                 "ярлыки меню Пуск"});
  // One warning, and the planted shortcut stays, so no relative path was used.
  EXPECT_TRUE(box.exists("Microsoft/Windows/Start Menu/Programs/Larkvane.lnk"));
}

}  // namespace
