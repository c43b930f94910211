// The registry stage against the fake registry, and the settings stage against a sandboxed
// profile, alone and through a whole run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "installer/install_path.h"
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
using platform::RegistryDeleteOutcome;
using platform::RegistryRoot;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::make_link;
using testing_support::Sandbox;
using testing_support::ScopedFake;
using Strings = std::vector<std::string>;

// The key both hives are asked to delete; the table below writes it into the expected records.
const std::string KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane";

// ---------------------------------------------------------------------------------------------
// _remove_registry

TEST(RemoveRegistry, KeyPathIsTheProductsUninstallKey) {
  EXPECT_EQ(larkvane::uninstall_key(), KEY);
}

// Pairs of outcomes for the user's hive and the machine's. not_found is silent in both hives.
// access_denied is a WARNING under HKCU but only INFO under HKLM.
TEST(RemoveRegistry, OutcomeTableOfBothHives) {
  using O = RegistryDeleteOutcome;
  struct Case {
    O user;
    O machine;
    Strings expected;
  };
  const Case cases[] = {
      {O::deleted, O::not_found, {"INFO Удалён ключ реестра HKCU: " + KEY}},
      {O::not_found, O::not_found, {}},
      {O::access_denied,
       O::not_found,
       {"WARNING Ошибка удаления ключа HKCU: [WinError 5] Access is denied"}},
      {O::failed,
       O::not_found,
       {"WARNING Ошибка удаления ключа HKCU: [WinError 1018] Illegal operation on a key"}},
      {O::not_found, O::deleted, {"INFO Удалён ключ реестра HKLM: " + KEY}},
      {O::not_found,
       O::access_denied,
       {"INFO Нет прав на удаление ключа HKLM (нормально для пользовательской установки)"}},
      {O::not_found,
       O::failed,
       {"WARNING Ошибка удаления ключа HKLM: [WinError 1018] Illegal operation on a key"}},
      // A failure under the user's hive does not keep the machine's from being tried.
      {O::access_denied,
       O::deleted,
       {"WARNING Ошибка удаления ключа HKCU: [WinError 5] Access is denied",
        "INFO Удалён ключ реестра HKLM: " + KEY}},
      {O::deleted,
       O::access_denied,
       {"INFO Удалён ключ реестра HKCU: " + KEY,
        "INFO Нет прав на удаление ключа HKLM (нормально для пользовательской установки)"}},
  };
  for (const Case& c : cases) {
    // The enums are cast to int so the trace can print them.
    SCOPED_TRACE(testing::Message() << int(c.user) << " / " << int(c.machine));
    ScopedFake scope;
    // "deleted" by the fake's own rule: the key is there and goes.
    for (const auto& [root, outcome] : {std::pair{RegistryRoot::current_user, c.user},
                                        std::pair{RegistryRoot::local_machine, c.machine}}) {
      // The fake reports "deleted" only for a key that exists, so one is planted. Every other
      // outcome is forced through delete_outcomes.
      if (outcome == O::deleted) {
        scope.fake.set_registry_value(root, KEY, "InstallLocation", {});
      } else {
        scope.fake.delete_outcomes[{root, KEY}] = outcome;
      }
    }
    LogCapture log;
    const Localization loc("en");
    UninstallEngine("unused", false, loc, {})._remove_registry();
    EXPECT_EQ(log.lines(), c.expected);
    // Only keys planted for "deleted" existed, and each of them is gone.
    EXPECT_TRUE(scope.fake.registry.empty());
  }
}

TEST(RemoveRegistry, UserHiveFirstThenMachine) {
  ScopedFake scope;
  scope.fake.set_registry_value(RegistryRoot::local_machine, KEY, "InstallLocation", {});
  scope.fake.set_registry_value(RegistryRoot::current_user, KEY, "InstallLocation", {});
  // A value in a subkey, to see whether deleting KEY reaches below it.
  scope.fake.set_registry_value(RegistryRoot::current_user, KEY + "\\Sub", "x", {});
  const Localization loc("en");
  UninstallEngine("unused", false, loc, {})._remove_registry();
  using Key = testing_support::FakeServices::Key;
  // One call per hive, the user's first; the subkey gets no call of its own.
  EXPECT_EQ(scope.fake.deleted_keys, (std::vector<Key>{{RegistryRoot::current_user, KEY},
                                                       {RegistryRoot::local_machine, KEY}}));
  EXPECT_EQ(scope.fake.registry.size(), 1u);  // nothing below the key is touched
}

// ---------------------------------------------------------------------------------------------
// _remove_settings

struct RunRecord {
  // Percents from each progress report, and each completion with its success flag and text.
  std::vector<int> percents;
  std::vector<std::pair<bool, std::string>> finished;
  larkvane::UninstallNotifications notifications() {
    return {[this](int percent, const std::string&) { percents.push_back(percent); },
            [this](bool ok, const std::string& text) { finished.emplace_back(ok, text); }};
  }
};

// A whole run, once with the settings flag off and once with it on.
TEST(RemoveSettings, RunsOnlyWithTheFlag) {
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    Sandbox box("settings flag");
    ScopedFake scope;
    scope.fake.desktop_folder = "";
    const std::string roaming = platform::join(box.appdata(), "Larkvane");
    const std::string local = platform::join(box.localappdata(), "Larkvane");
    box.file("profile/AppData/Roaming/Larkvane/settings.json");
    box.file("profile/AppData/Local/Larkvane/cache/voice.bin");
    box.file("install/Larkvane.exe");
    LogCapture log;
    const Localization loc("en");
    RunRecord record;
    UninstallEngine(box.install(), flag, loc, record.notifications()).run();
    ASSERT_EQ(record.finished.size(), 1u);
    EXPECT_TRUE(record.finished[0].first) << record.finished[0].second;
    // 85 is the settings stage's own progress step. It appears only when the flag is set.
    const bool settings_progress =
        std::find(record.percents.begin(), record.percents.end(), 85) != record.percents.end();
    EXPECT_EQ(settings_progress, flag);
    EXPECT_EQ(record.percents.back(), 100);
    if (flag) {
      // With the flag set, 85 comes directly before the final 100.
      EXPECT_EQ(record.percents[record.percents.size() - 2], 85);
    }
    EXPECT_EQ(box.exists("profile/AppData/Roaming/Larkvane"), !flag);
    EXPECT_EQ(box.exists("profile/AppData/Local/Larkvane"), !flag);
    const Strings lines = log.lines();
    const auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_EQ(has("INFO Удалена папка настроек: " + roaming), flag);
    EXPECT_EQ(has("INFO Удалена папка данных: " + local), flag);
    // The run logs the flag's value as True or False.
    EXPECT_TRUE(has(std::string("INFO remove_settings: ") + (flag ? "True" : "False")));
  }
}

struct SettingsFixture : ::testing::Test {
  Sandbox box{"settings"};
  ScopedFake scope;
  LogCapture log;
  Localization loc{"en"};
  std::string roaming = platform::join(box.appdata(), "Larkvane");
  std::string local = platform::join(box.localappdata(), "Larkvane");

  // The flag is true here, so the stage removes whatever it finds.
  void run_stage() { UninstallEngine(box.install(), true, loc, {})._remove_settings(); }
};

TEST_F(SettingsFixture, LinksInsideAreRemovedAsLinks) {
  box.file("profile/AppData/Roaming/Larkvane/settings.json");
  box.file("profile/AppData/Local/Larkvane/models/a.bin");
  if (!make_link(box.canary(), platform::join(roaming, "canary folder"), true) ||
      !make_link(platform::join(box.canary(), "keep.txt"),
                 platform::join(local, "models/canary file"), false)) {
    GTEST_SKIP() << "no links here";
  }
  run_stage();
  EXPECT_EQ(log.lines(), (Strings{"INFO Удалена папка настроек: " + roaming,
                                  "INFO Удалена папка данных: " + local}));
  EXPECT_FALSE(box.exists("profile/AppData/Roaming/Larkvane"));
  EXPECT_FALSE(box.exists("profile/AppData/Local/Larkvane"));
  // Links inside each folder go as links; the canary they point to is untouched.
  EXPECT_TRUE(box.canary_intact());
}

TEST_F(SettingsFixture, AFolderThatIsItselfALinkIsLeftAlone) {
  if (!make_link(box.canary(), roaming, true)) GTEST_SKIP() << "no links here";
  run_stage();
  // The removal record is still written, but the link and the canary behind it both remain.
  EXPECT_EQ(log.lines(), Strings{"INFO Удалена папка настроек: " + roaming});
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fs_path(roaming))));
  EXPECT_TRUE(box.canary_intact());
}

TEST_F(SettingsFixture, NeitherFolderNoRecord) {
  run_stage();
  // Neither folder exists, so there are no records, not even a warning.
  EXPECT_EQ(log.lines(), Strings{});
}

TEST_F(SettingsFixture, UnsetVariableSkipsOnlyItsOwnLocation) {
  box.file("Larkvane/keep.txt");  // where an empty variable would point, run from the root
  box.file("profile/AppData/Roaming/Larkvane/settings.json");
  box.file("profile/AppData/Local/Larkvane/cache.bin");
  const fs::path previous = fs::current_path();
  // From the sandbox root, an empty variable would point at the planted Larkvane folder.
  fs::current_path(fs_path(box.root()));
  box.env().set("APPDATA", "");
  // First run: APPDATA is empty, so only the Local folder goes. Second run: LOCALAPPDATA is unset
  // and APPDATA restored, so only the Roaming folder goes.
  run_stage();
  box.env().unset("LOCALAPPDATA");
  box.env().set("APPDATA", box.appdata());
  run_stage();
  fs::current_path(previous);
  EXPECT_EQ(
      log.lines(),
      (Strings{"WARNING Переменная окружения APPDATA не задана, пропущено: папка Larkvane в "
               "APPDATA",
               "INFO Удалена папка данных: " + local, "INFO Удалена папка настроек: " + roaming,
               "WARNING Переменная окружения LOCALAPPDATA не задана, пропущено: папка "
               "Larkvane в LOCALAPPDATA"}));
  // The folder a relative path would have hit survives both runs.
  EXPECT_TRUE(box.exists("Larkvane/keep.txt"));
}

TEST_F(SettingsFixture, FailingExistenceTestEndsTheStageQuietly) {
  // A 300-character name that most systems cannot test for existence.
  const std::string unreadable = box.path(std::string(300, 'n'));
  // If the test does not throw here, the stage's own check would not throw either, so the case is
  // skipped.
  try {
    platform::exists(platform::join(unreadable, "Larkvane"));
    GTEST_SKIP() << "this system reports an over-long name as absent";
  } catch (const platform::FileSystemError&) {
  }
  box.env().set("APPDATA", unreadable);
  box.file("profile/AppData/Local/Larkvane/cache.bin");
  run_stage();
  const Strings lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // One warning ends the whole stage.
  EXPECT_EQ(lines[0].rfind("WARNING Ошибка удаления настроек: ", 0), 0u);
  // The Local folder was never reached, because the APPDATA folder is tested first.
  EXPECT_TRUE(box.exists("profile/AppData/Local/Larkvane/cache.bin"));
}

}  // namespace
