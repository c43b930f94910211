// What a whole run could not remove: every item once, with its reason, in the engine's list, in
// the notification before `finished` and in the WARNING record before the success record.
// Permission bits stand in for locks and refused rights; where they cannot hold (Wine), the
// Windows tests show the same with read-only and open files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/leftovers.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/locked_folders.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

using larkvane::Leftover;
using larkvane::Leftovers;
using larkvane::RunOutcome;
using larkvane::UninstallEngine;
using testing_support::CapturedRecord;
using testing_support::LockedFolders;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;
using Strings = std::vector<std::string>;

// Registry path whose deletion the tests control through scope.fake.delete_outcomes. A leftover
// key is named with its root prefix, for example "HKCU\\" followed by this path.
const std::string KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane";

// One whole run with the settings box ticked; what it told and what it kept.
struct WholeRun {
  // Each callback appends one entry, so the vector keeps the order of the notifications. Comparing
  // it with {"leftovers 3", "finished ok"} shows that the leftovers notice came before finished.
  std::vector<std::string> events;  // "leftovers n", "finished ok"
  // Copy of the list handed to the leftovers callback. It is checked apart from
  // engine.leftovers(), so the notified list and the kept list must agree.
  Leftovers notified;
  RunOutcome outcome = RunOutcome::failed;
  Leftovers leftovers;

  // Runs the whole engine inside the constructor, then copies the outcome and the list. The
  // callbacks capture this, so the object must stay where it is while run() executes.
  explicit WholeRun(const std::string& install) {
    const larkvane::Localization loc("en");
    // The three callbacks are passed by position: the first takes an int and a string and is
    // ignored, the second gets the finished success flag, and the third gets the found leftovers.
    UninstallEngine engine(install, true, loc,
                           {[](int, const std::string&) {},
                            [this](bool success, const std::string&) {
                              events.push_back(success ? "finished ok" : "finished failed");
                            },
                            [this](const Leftovers& found) {
                              // Uses total(), not items().size(), so the event shows the true
                              // count even when the list is capped, as in "leftovers 1500".
                              events.push_back("leftovers " + std::to_string(found.total()));
                              notified = found;
                            }});
    engine.run();
    outcome = engine.outcome();
    leftovers = engine.leftovers();
  }
};

struct Expected {
  std::string item;
  bool unknown_contents;
};

// Each expected item once, in order, each with a reason of its own.
void expect_items(const Leftovers& found, const std::vector<Expected>& expected) {
  // Both counts must match the expected size, so a duplicate or a missing item shows up in either
  // the count or the list.
  ASSERT_EQ(found.total(), expected.size());
  ASSERT_EQ(found.items().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].item);
    EXPECT_EQ(found.items()[i].item, expected[i].item);
    EXPECT_EQ(found.items()[i].unknown_contents, expected[i].unknown_contents);
    // Only the presence of a reason is checked here; its text differs by platform error.
    EXPECT_FALSE(found.items()[i].reason.empty());
  }
}

// The WARNING record and where it stands: right before the success record, the last of the run.
const CapturedRecord& leftovers_record(const std::vector<CapturedRecord>& records) {
  // The record is picked by position: second to last, just before the success line. Any record
  // logged between the warning and the success line would make callers check the wrong one.
  EXPECT_GE(records.size(), 2u);
  const CapturedRecord& last = records.back();
  EXPECT_EQ(last.message, "=== Удаление успешно завершено ===");
  return records[records.size() - 2];
}

TEST(Leftovers, EveryFileSystemItemThatStayedIsListedOnceWithItsReason) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  Sandbox box("leftovers-files");
  // Probes whether permission bits really block changes here before the test relies on them; if
  // they do not, the test skips instead of failing.
  LockedFolders locks(box.path("probe"));
  if (!locks.hold()) GTEST_SKIP() << "permission bits do not hold here";
  box.file("install/Uninstall.exe");
  box.file("install/free/gone.txt");
  box.file("install/held/model.bin");  // a file that cannot be deleted
  box.folder("install/frozen/stays");  // an empty folder that cannot be removed
  box.file("install/locked/inside.dat");
  box.folder("install/locked/sub");          // a folder that cannot be listed
  box.file("install/deep/a/Uninstall.exe");  // spared on purpose: its folders are no items
  // A folder that refuses changes keeps its entries, so held/model.bin stays. The expected list
  // then names the file, not held itself.
  locks.no_changes(box.path("install/held"));
  locks.no_changes(box.path("install/frozen"));
  // A folder that cannot be listed becomes one item with unknown_contents true, because its file
  // and sub folder cannot be seen.
  locks.no_listing(box.path("install/locked"));

  LogCapture log;
  const WholeRun run(box.install());

  // Exactly three items in this order. Folders that stay only because something inside them stayed
  // (install, held, frozen, deep, deep/a) are not items.
  expect_items(run.leftovers, {{box.path("install/held/model.bin"), false},
                               {box.path("install/frozen/stays"), false},
                               {box.path("install/locked"), true}});
  // Leftovers alone do not fail the run: the outcome is items_stayed and the finished callback
  // still reports success.
  EXPECT_EQ(run.outcome, RunOutcome::items_stayed);
  EXPECT_EQ(run.events, (Strings{"leftovers 3", "finished ok"}));
  expect_items(run.notified, {{box.path("install/held/model.bin"), false},
                              {box.path("install/frozen/stays"), false},
                              {box.path("install/locked"), true}});

  const auto records = log.records();
  const CapturedRecord& warning = leftovers_record(records);
  EXPECT_EQ(warning.level, logging::Level::warning);
  // The count in the message is the total, here 3.
  EXPECT_EQ(warning.message, "Не удалось удалить элементов: 3");
  ASSERT_EQ(warning.details.size(), 3u);
  // Each detail line is two spaces, the item, a marker for a folder of unknown contents, then ": "
  // and the reason. The loop also ties every detail line to leftover_line, so the log and the list
  // share one format.
  const Strings prefixes = {"  " + box.path("install/held/model.bin") + ": ",
                            "  " + box.path("install/frozen/stays") + ": ",
                            "  " + box.path("install/locked") + " (содержимое неизвестно): "};
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_TRUE(warning.details[i].starts_with(prefixes[i])) << warning.details[i];
    EXPECT_EQ(warning.details[i], "  " + larkvane::leftover_line(run.leftovers.items()[i]));
  }
  // The free folder is gone, so deletion went on past the items that failed.
  EXPECT_FALSE(box.exists("install/free"));
  EXPECT_TRUE(box.exists("install/deep/a/Uninstall.exe"));
  EXPECT_TRUE(box.canary_intact());
}

TEST(Leftovers, EveryOtherStageNamesWhatItCouldNotRemove) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  using platform::RegistryDeleteOutcome;
  using platform::RegistryRoot;
  // One key fails with a general failure and the other is refused. Both become items, each with
  // its own error text.
  scope.fake.delete_outcomes[{RegistryRoot::current_user, KEY}] = RegistryDeleteOutcome::failed;
  scope.fake.delete_outcomes[{RegistryRoot::local_machine, KEY}] =
      RegistryDeleteOutcome::access_denied;
  Sandbox box("leftovers-stages");
  LockedFolders locks(box.path("probe"));
  if (!locks.hold()) GTEST_SKIP() << "permission bits do not hold here";
  const std::string programs = "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
  box.file("profile/Desktop/Larkvane.lnk");
  box.file(programs + "/Larkvane/Larkvane.lnk");
  box.file(programs + "/Uninstall Larkvane.lnk");
  box.file("profile/AppData/Roaming/Larkvane/ro/settings.json");
  box.file("profile/AppData/Local/Larkvane/cache.bin");  // goes
  // Programs refuses changes, so the inner Larkvane.lnk can be deleted but its emptied folder
  // cannot leave Programs. The folder is therefore the item. For the locked ro folder, the item is
  // the whole Roaming data folder.
  locks.no_changes(box.path("profile/Desktop"));
  locks.no_changes(box.path(programs));
  locks.no_changes(box.path("profile/AppData/Roaming/Larkvane/ro"));

  LogCapture log;
  const WholeRun run(box.install());

  // Six items in the order of the stages: desktop shortcut, Start Menu entries, both registry
  // keys, then the roaming data.
  expect_items(run.leftovers, {{box.path("profile/Desktop/Larkvane.lnk"), false},
                               {box.path(programs + "/Larkvane"), false},
                               {box.path(programs + "/Uninstall Larkvane.lnk"), false},
                               {"HKCU\\" + KEY, false},
                               {"HKLM\\" + KEY, false},
                               {box.path("profile/AppData/Roaming/Larkvane"), false}});
  // The general failure is reported with error 1018's text and access_denied with error 5's text.
  EXPECT_EQ(run.leftovers.items()[3].reason, "[WinError 1018] Illegal operation on a key");
  EXPECT_EQ(run.leftovers.items()[4].reason, "[WinError 5] Access is denied");
  // The local data folder is still removed despite the other stages' failures.
  EXPECT_FALSE(box.exists("profile/AppData/Local/Larkvane"));
  EXPECT_EQ(leftovers_record(log.records()).message, "Не удалось удалить элементов: 6");
}

TEST(Leftovers, ACleanRunHasNoneAndNoRecord) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  Sandbox box("leftovers-clean");
  box.file("install/Uninstall.exe");
  box.file("install/a/b/model.bin");
  box.folder("install/empty");
  LogCapture log;
  const WholeRun run(box.install());
  // A clean run sends no leftovers notification at all, only "finished ok", and writes no WARNING
  // line.
  EXPECT_TRUE(run.leftovers.empty());
  EXPECT_EQ(run.outcome, RunOutcome::removed);
  EXPECT_EQ(run.events, Strings{"finished ok"});
  for (const std::string& line : log.lines()) {
    EXPECT_FALSE(line.starts_with("WARNING")) << line;
  }
  // Only Uninstall.exe remains in install, and it is not counted as a leftover.
  EXPECT_EQ(box.listing("install"), Strings{"Uninstall.exe"});
}

TEST(Leftovers, ManyKeepTheFirstThousandAndTheTrueCountAndTheLogListsTwoHundred) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  Sandbox box("leftovers-many");
  LockedFolders locks(box.path("probe"));
  if (!locks.hold()) GTEST_SKIP() << "permission bits do not hold here";
  // 1500 files that cannot be deleted: more than the list keeps, and more than the log lists.
  for (int i = 0; i < 1500; ++i) box.file("install/held/f" + std::to_string(i) + ".bin");
  locks.no_changes(box.path("install/held"));

  LogCapture log;
  const WholeRun run(box.install());

  // total() keeps the true 1500 while items() stops at KEPT.
  EXPECT_EQ(run.leftovers.total(), 1500u);
  EXPECT_EQ(run.leftovers.items().size(), Leftovers::KEPT);
  EXPECT_EQ(run.events, (Strings{"leftovers 1500", "finished ok"}));
  const auto records = log.records();
  const CapturedRecord& warning = leftovers_record(records);
  EXPECT_EQ(warning.message, "Не удалось удалить элементов: 1500");
  // 200 detail lines plus one summary, so 201. The summary counts 1500 - 200 = 1300, taken from
  // the total, not from the kept list.
  ASSERT_EQ(warning.details.size(), 201u);
  EXPECT_EQ(warning.details[199], "  " + larkvane::leftover_line(run.leftovers.items()[199]));
  EXPECT_EQ(warning.details[200], "  ... и ещё 1300");
}

TEST(Leftovers, AFailedRunKeepsWhatItFoundAndSaysSoBeforeFinished) {
  ScopedFake scope;
  scope.fake.desktop_folder = "";
  scope.fake.delete_outcomes[{platform::RegistryRoot::current_user, KEY}] =
      platform::RegistryDeleteOutcome::access_denied;
  Sandbox box("leftovers-failed");
  // A name longer than any file system allows: the file stage's existence test fails for
  // another reason than absence, after the registry stage has found its leftover.
  const std::string unreadable = box.path(std::string(300, 'n'));
  // platform::exists must throw for the over-long name. If it returns, the failure this test needs
  // cannot happen here, so it skips.
  try {
    platform::exists(unreadable);
    GTEST_SKIP() << "this system reports an over-long name as absent";
  } catch (const platform::FileSystemError&) {
  }
  LogCapture log;
  // The install path itself is the over-long name, so the file stage fails after the registry
  // stage has run.
  const WholeRun run(unreadable);
  EXPECT_EQ(run.outcome, RunOutcome::failed);
  // The leftovers notice still comes before "finished failed" and carries the one registry item
  // already found.
  EXPECT_EQ(run.events, (Strings{"leftovers 1", "finished failed"}));
  EXPECT_EQ(run.leftovers.items().at(0).item, "HKCU\\" + KEY);
  // A failed run keeps its list and notification but writes no leftovers WARNING record.
  for (const std::string& line : log.lines()) {
    EXPECT_FALSE(line.starts_with("WARNING Не удалось удалить элементов")) << line;
  }
}

}  // namespace
