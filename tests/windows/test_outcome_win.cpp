// A whole uninstall's outcome against the real Windows file system: files Windows refuses to
// delete are leftovers, a share that cannot be reached is never reported as removed, and an
// install path given with forward slashes is held, logged and scripted in its Windows form.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/finishing/self_delete_script.h"
#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"
#include "win32_test_support.h"

namespace {

using larkvane::RunOutcome;
using larkvane::UninstallEngine;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;
using win32_test::Handle;
using win32_test::long_wide;
using Strings = std::vector<std::string>;

// The real file system with the other Windows services scripted, so that no real taskkill or
// registry key of a neighbouring test is touched.
struct Attempt {
  // Filled by the finish callback.
  bool success = false;
  std::string text;
  RunOutcome outcome = RunOutcome::failed;
  larkvane::Leftovers leftovers;
};

// Runs the whole engine, ignoring progress, and gathers the finish callback's values together with
// the outcome and leftovers.
Attempt run_engine(const std::string& install) {
  const larkvane::Localization loc("en");
  Attempt attempt;
  UninstallEngine engine(install, false, loc,
                         {[](int, const std::string&) {},
                          [&](bool success, const std::string& text) {
                            attempt.success = success;
                            attempt.text = text;
                          }});
  engine.run();
  attempt.outcome = engine.outcome();
  attempt.leftovers = engine.leftovers();
  return attempt;
}

// rfind at position 0 matches only a prefix.
bool has_line_starting(const Strings& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(OutcomeWin, AReadOnlyFileAndAFileHeldOpenAreLeftovers) {
  ScopedFake scope;
  // An empty desktop folder in the fake gives the shortcut stage nothing real to search.
  scope.fake.desktop_folder = "";
  Sandbox box("leftovers win");
  box.file("install/Uninstall.exe");
  box.file("install/lib/free.dll");
  const std::string read_only = box.file("install/models/voice.bin");
  const std::string busy = box.file("install/bin/engine.dll");
  // A read-only file makes deletion fail with access denied (WinError 5).
  ASSERT_TRUE(SetFileAttributesW(long_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
  // Opened without FILE_SHARE_DELETE, so deleting it fails with a sharing violation (WinError 32)
  // while the handle lives.
  const Handle holder(CreateFileW(long_wide(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  LogCapture log;

  const Attempt attempt = run_engine(box.install());
  SetFileAttributesW(long_wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_TRUE(attempt.success) << attempt.text;
  // The run still succeeds, but its outcome records that items stayed.
  EXPECT_EQ(attempt.outcome, RunOutcome::items_stayed);
  ASSERT_EQ(attempt.leftovers.total(), 2u);
  std::vector<larkvane::Leftover> items = attempt.leftovers.items();
  // Sorted by path, so the bin file comes before the models file.
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.item < b.item; });
  EXPECT_EQ(items[0].item, busy);
  EXPECT_NE(items[0].reason.find("[WinError 32]"), std::string::npos) << items[0].reason;
  EXPECT_EQ(items[1].item, read_only);
  EXPECT_NE(items[1].reason.find("[WinError 5]"), std::string::npos) << items[1].reason;

  const auto records = log.records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.back().message, "=== Удаление успешно завершено ===");
  // The warning just before the final success record counts the leftovers and carries one detail
  // per item.
  const auto& warning = records[records.size() - 2];
  EXPECT_EQ(warning.message, "Не удалось удалить элементов: 2");
  EXPECT_EQ(warning.details.size(), 2u);
  // free.dll and its emptied lib folder are gone; folders holding leftovers stay.
  EXPECT_EQ(box.listing("install"),
            (Strings{"Uninstall.exe", "bin", "bin/engine.dll", "models", "models/voice.bin"}));
}

TEST(OutcomeWin, AnInstallFolderOnAShareThatCannotBeReachedEndsTheRunWithTheErrorRecord) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  Sandbox box("unreachable share");
  LogCapture log;

  // The host cannot be reached, so the folder's state cannot be known.
  const Attempt attempt = run_engine("\\\\nonexistent-host\\share\\Larkvane");

  EXPECT_FALSE(attempt.success);
  EXPECT_EQ(attempt.outcome, RunOutcome::failed);
  EXPECT_EQ(attempt.text.rfind("Error: ", 0), 0u) << attempt.text;
  const Strings lines = log.lines();
  EXPECT_TRUE(has_line_starting(lines, "ERROR Ошибка удаления"));
  // The unreachable folder must not be reported as missing.
  EXPECT_FALSE(has_line_starting(lines, "INFO Папка не существует"));
  EXPECT_FALSE(has_line_starting(lines, "INFO === Удаление успешно завершено ==="));
}

TEST(OutcomeWin, AnInstallPathWithForwardSlashesIsLoggedAndScriptedInWindowsForm) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  scope.fake.packaged = true;
  // pid 812 fixes the batch file name as larkvane_cleanup_812.cmd.
  scope.fake.pid = 812;
  Sandbox box("forward slashes");
  scope.fake.system_dir = box.path("sys32");
  box.file("install/app.bin");
  std::string given = box.install();
  // Turns every backslash into a forward slash and adds a trailing slash.
  std::replace(given.begin(), given.end(), '\\', '/');
  given += '/';

  // windows_form must give back exactly the sandbox's backslash path, trailing slash gone.
  const std::string held = larkvane::windows_form(given);
  EXPECT_EQ(held, box.install());
  LogCapture log;
  EXPECT_TRUE(run_engine(held).success);
  larkvane::finishing::_create_self_delete_script(held);

  EXPECT_TRUE(has_line_starting(log.lines(), "INFO install_path: " + box.install()));
  const std::string batch = win32_test::read_bytes(box.path("temp/larkvane_cleanup_812.cmd"));
  // The batch file removes the folder by its Windows form on a CRLF-delimited line.
  EXPECT_NE(batch.find("\r\nrd /s /q \"" + box.install() + "\" 2>nul\r\n"), std::string::npos)
      << batch;
  // No forward-slash form of the path may appear in the script.
  EXPECT_EQ(batch.find('/' + std::string("install")), std::string::npos) << batch;
}

}  // namespace
