// The uninstall and the temporary-file clean-up under a hostile environment: location variables
// unset, empty, relative or naming a file; install paths that are files, end in separators,
// vanish mid-run or come from a registry value of any type. In every case: no crash, the
// records that say what was skipped, and nothing touched outside the named locations (the
// canary beside the install folder, and bait in the current folder where a relative location
// would land).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/finishing/temp_cleanup.h"
#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::LoggerReset;
using testing_support::Sandbox;
using testing_support::ScopedFake;

// Switches the process-wide current folder for its own lifetime and switches it back on
// destruction, so that any relative location the engine or the logger forms lands inside the
// sandbox. In the first test it is declared after the Sandbox and the LoggerReset, so it is
// destroyed first and restores the old folder before the sandbox is deleted.
class CurrentFolder {
 public:
  // The previous folder is captured in the initializer, before the switch, so the destructor can
  // return to it.
  explicit CurrentFolder(const std::string& folder) : previous_(fs::current_path()) {
    fs::current_path(testing_support::fs_path(folder));
  }
  ~CurrentFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// The product in every place the engine clears, and bait in the current folder "cwd" where a
// location formed from an empty text would point.
void install_product(const Sandbox& box) {
  // The uninstaller's own file: every emptied install folder below still lists exactly this one
  // entry, so the engine spares it.
  box.file("install/Uninstall.exe", "self");
  box.file("install/bin/Larkvane.exe");
  box.file("install/models/voice.bin");
  box.file("profile/Desktop/Larkvane.lnk");
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/Larkvane.lnk");
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Uninstall Larkvane.lnk");
  box.file("profile/AppData/Roaming/Larkvane/settings.json");
  box.file("profile/AppData/Local/Larkvane/cache.bin");
  // Removed by the engine through USERPROFILE: the first test expects it to survive only when
  // USERPROFILE is the variable made useless.
  box.folder("profile/models");
  // Each bait lies where a location would land if its variable were empty and joined onto the
  // current folder, for example "cwd/Desktop/Larkvane.lnk" for an empty USERPROFILE. The listing
  // compared after each run fails if any of them is removed.
  for (const char* bait :
       {"cwd/Desktop/Larkvane.lnk", "cwd/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk",
        "cwd/Microsoft/Windows/Start Menu/Programs/Larkvane.lnk", "cwd/Larkvane/settings.json",
        "cwd/Programs/Larkvane/Larkvane.exe", "cwd/Larkvane_Installer.log"}) {
    box.file(bait);
  }
  // Bait folders: the listing comparison catches it if a run removes any of them.
  box.folder("cwd/models");
  box.folder("cwd/.cache/huggingface");
  // The folder that a variable set to "rel" names from the current folder. It exists so that a
  // relative value points at a real folder, and the TEMP case checks whether the log is written
  // here.
  box.folder("cwd/rel");
}

// What one run reported through its callbacks. finished stays false unless the finished callback
// was called, and percents keeps every progress value in the order it arrived.
struct Attempt {
  bool finished = false;
  bool success = false;
  std::string text;
  std::vector<int> percents;
};

// Both engine callbacks capture run by reference, and engine.run() has returned before run is read
// or returned. Each progress value is recorded first and then passed to on_progress, so a test can
// act on the disk at a given stage while the engine is still running.
Attempt run_engine(const std::string& install_path,
                   std::function<void(int, const std::string&)> on_progress = {}) {
  const larkvane::Localization loc("en");
  Attempt run;
  larkvane::UninstallEngine engine(install_path, true, loc,
                                   {[&](int percent, const std::string& text) {
                                      run.percents.push_back(percent);
                                      if (on_progress) on_progress(percent, text);
                                    },
                                    [&](bool success, const std::string& text) {
                                      run.finished = true;
                                      run.success = success;
                                      run.text = text;
                                    }});
  engine.run();
  return run;
}

// An exact match against a whole log line, not a substring search.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// rfind(prefix, 0) == 0 is a starts-with test, so "ERROR " counts every error record whatever its
// text.
std::size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Drops every entry that contains the uninstaller's log name. With TEMP unset, empty or relative,
// the log file is created in the current folder or in cwd/rel, and the bait comparison must not
// count it as a change.
std::vector<std::string> without_logs(std::vector<std::string> entries) {
  std::erase_if(entries,
                [](const std::string& e) { return e.find("Larkvane_Uninstaller.log") != e.npos; });
  return entries;
}

}  // namespace

// Four variables in four states give sixteen independent runs, each with a fresh fake, sandbox and
// product.
TEST(HostileEnvironment, LocationVariablesUnsetEmptyRelativeOrAFile) {
  // The SCOPED_TRACE below prints these states by their order: unset 0, empty 1, relative 2, file
  // 3.
  enum class State { unset, empty, relative, file };
  const char* const variables[] = {"TEMP", "USERPROFILE", "APPDATA", "LOCALAPPDATA"};
  // What the engine says when a location's variable gives nothing: the location is skipped.
  const std::vector<std::string> skipped_records[] = {
      {},
      {"WARNING Переменная окружения USERPROFILE не задана, пропущено: рабочий стол профиля"},
      {"WARNING Переменная окружения APPDATA не задана, пропущено: ярлыки меню Пуск",
       "WARNING Переменная окружения APPDATA не задана, пропущено: папка Larkvane в APPDATA"},
      {"WARNING Переменная окружения LOCALAPPDATA не задана, пропущено: папка Larkvane в "
       "LOCALAPPDATA"},
  };
  // skipped_records runs parallel to variables. TEMP's entry is empty, so no skip record is ever
  // expected for TEMP.
  for (std::size_t v = 0; v < std::size(variables); ++v) {
    for (const State state : {State::unset, State::empty, State::relative, State::file}) {
      const std::string variable = variables[v];
      SCOPED_TRACE(variable + " state " + std::to_string(static_cast<int>(state)));
      ScopedFake scope;
      Sandbox box("hostile-env");
      LoggerReset reset;  // closes the log file before the sandbox goes
      install_product(box);
      // Taken before a_file is made and before the folder switch. a_file lies at the sandbox root,
      // outside "cwd", so it never shows in this listing.
      const std::vector<std::string> bait_before = box.listing("cwd");
      const std::string a_file = box.file("a-file");
      // The switch happens before the variable is changed and before logging is configured, so a
      // relative or empty location resolves inside "cwd" rather than in the test runner's own
      // folder.
      CurrentFolder cwd(box.path("cwd"));
      switch (state) {
        case State::unset:
          box.env().unset(variable);
          break;
        case State::empty:
          box.env().set(variable, "");
          break;
        case State::relative:
          // Names the "cwd/rel" folder that install_product created.
          box.env().set(variable, "rel");
          break;
        case State::file:
          // An absolute path to an existing regular file, not to a folder.
          box.env().set(variable, a_file);
          break;
      }

      // Configured after the variable is altered, so the log location follows the altered TEMP.
      logging::configure_at_load();
      LogCapture log;
      const Attempt run = run_engine(box.install());
      // The temporary-file clean-up runs after the engine, under the same altered environment.
      larkvane::finishing::_cleanup_all_temp_files();

      EXPECT_TRUE(run.finished && run.success) << run.text;
      // The install path is absolute and comes from the sandbox, so no variable state can stop it
      // from being emptied down to the uninstaller.
      EXPECT_EQ(box.listing("install"), std::vector<std::string>{"Uninstall.exe"});
      EXPECT_TRUE(box.canary_intact());
      EXPECT_EQ(without_logs(box.listing("cwd")), bait_before);
      const auto lines = log.lines();
      // Unset and empty are expected to produce the same records and the same log placement.
      const bool gives_nothing = state == State::unset || state == State::empty;
      for (const std::string& record : skipped_records[v]) {
        EXPECT_EQ(has(lines, record), gives_nothing) << record;
        // A relative value is skipped the same way, with a record that shows the value.
        std::string relative_record = record;
        // For example, "...APPDATA не задана, пропущено: ..." becomes "...APPDATA не является
        // полным путём (rel), пропущено: ..." and is expected only in the relative state. A value
        // naming a file therefore yields neither record.
        relative_record.replace(relative_record.find("не задана"), std::string("не задана").size(),
                                "не является полным путём (rel)");
        EXPECT_EQ(has(lines, relative_record), state == State::relative) << relative_record;
      }
      // The temporary-file clean-up must report full success in every state, including when TEMP
      // is unusable.
      EXPECT_TRUE(has(lines, "INFO Все временные файлы Larkvane очищены"));
      EXPECT_EQ(count_starting(lines, "ERROR "), 0u);

      // The locations of the other variables are still cleared.
      EXPECT_EQ(box.exists("profile/Desktop/Larkvane.lnk"), variable == "USERPROFILE");
      EXPECT_EQ(box.exists("profile/AppData/Roaming/Larkvane"), variable == "APPDATA");
      EXPECT_EQ(box.exists("profile/AppData/Local/Larkvane"), variable == "LOCALAPPDATA");
      EXPECT_EQ(box.exists("profile/models"), variable == "USERPROFILE");

      // The log file: in the folder TEMP names, in the current folder without one, and nowhere
      // (standard error only) when TEMP names a file.
      if (variable == "TEMP") {
        // In the file state both checks expect false, because the log goes to neither folder.
        const bool in_cwd = box.exists("cwd/Larkvane_Uninstaller.log");
        const bool in_rel = box.exists("cwd/rel/Larkvane_Uninstaller.log");
        EXPECT_EQ(in_cwd, gives_nothing);
        EXPECT_EQ(in_rel, state == State::relative);
      }
    }
  }
}

TEST(HostileEnvironment, InstallPathsThatAreNotPlainFolders) {
  struct Case {
    const char* name;
    std::string (*path)(const Sandbox&);
    std::vector<std::string> install_after;
    const char* record;  // expected among the records
  };
  const std::vector<std::string> emptied{"Uninstall.exe"};
  const std::vector<std::string> untouched{"Uninstall.exe", "bin", "bin/Larkvane.exe", "models",
                                           "models/voice.bin"};
  // "below a file" names a path that cannot exist, so the expected record is the missing-folder
  // one. With trailing separators the count is 2, bin/Larkvane.exe and models/voice.bin, because
  // Uninstall.exe is spared. A file given as the install path counts 0 and leaves everything in
  // place.
  const Case cases[] = {
      {"a file", [](const Sandbox& b) { return b.path("install/bin/Larkvane.exe"); }, untouched,
       "INFO Файлов для удаления: 0"},
      {"below a file", [](const Sandbox& b) { return b.path("install/bin/Larkvane.exe/sub"); },
       untouched, nullptr},
      {"one trailing separator", [](const Sandbox& b) { return b.install() + platform::SEPARATOR; },
       emptied, "INFO Файлов для удаления: 2"},
      {"two trailing separators",
       [](const Sandbox& b) { return b.install() + platform::SEPARATOR + platform::SEPARATOR; },
       emptied, "INFO Файлов для удаления: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFake scope;
    Sandbox box("hostile-path");
    install_product(box);
    LogCapture log;
    const std::string path = c.path(box);
    const Attempt run = run_engine(path);
    // Every case here counts as a success, including those that remove nothing.
    EXPECT_TRUE(run.finished && run.success) << run.text;
    EXPECT_EQ(box.listing("install"), c.install_after);
    EXPECT_TRUE(box.canary_intact());
    const auto lines = log.lines();
    if (c.record != nullptr) {
      EXPECT_TRUE(has(lines, c.record)) << c.record;
    } else {
      EXPECT_TRUE(has(lines, "INFO Папка не существует: " + path));
    }
  }
}

TEST(HostileEnvironment, AnInstallFolderThatVanishesWhileTheWorkerRuns) {
  struct Case {
    const char* name;
    const char* vanish_on;  // the progress text at which the folder goes
    const char* record;
    std::size_t failed_deletions;
  };
  // The first case deletes the folder when the file stage starts, before its listing, so the
  // missing-folder record appears exactly once. In the second case four files minus the spared
  // Uninstall.exe give the logged count of 3. Removal then continues against a folder that has
  // gone, and the test expects exactly 2 failure warnings and no ERROR record.
  const Case cases[] = {
      {"before the file stage", "Removing files...", "INFO Папка не существует: ", 0},
      {"after the first file", "Removing files... (0/3)", "INFO Файлов для удаления: 3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFake scope;
    Sandbox box("hostile-vanish");
    install_product(box);
    box.file("install/extra.dat");
    LogCapture log;
    const Attempt run = run_engine(box.install(), [&](int, const std::string& text) {
      // remove_all runs inside the progress callback, synchronously, while the engine is mid-run.
      // It removes the spared uninstaller as well, which is why "install" is expected to be absent
      // afterwards.
      if (text == c.vanish_on) fs::remove_all(testing_support::fs_path(box.install()));
    });
    EXPECT_TRUE(run.finished && run.success) << run.text;
    // Even after the folder vanished, the run still reports 100 as its last progress value.
    EXPECT_EQ(run.percents.back(), 100);
    EXPECT_FALSE(box.exists("install"));
    EXPECT_TRUE(box.canary_intact());
    const auto lines = log.lines();
    EXPECT_EQ(count_starting(lines, c.record), 1u) << c.record;
    EXPECT_EQ(count_starting(lines, "WARNING Не удалось удалить: "), c.failed_deletions);
    EXPECT_EQ(count_starting(lines, "ERROR "), 0u);
  }
}

TEST(HostileEnvironment, AFolderThatCannotBeListedIsPassedOver) {
  ScopedFake scope;
  Sandbox box("hostile-unlistable");
  install_product(box);
  box.file("install/locked/inside.dat");
  const fs::path locked = testing_support::fs_path(box.path("install/locked"));
  // With no rights at all, a non-root POSIX user cannot list the folder.
  fs::permissions(locked, fs::perms::none);
  std::error_code listing_error;
  fs::directory_iterator probe(locked, listing_error);
  // The probe checks whether the lock really holds. If it does not, the rights are restored before
  // skipping so that the sandbox can still be deleted.
  if (!listing_error) {
    fs::permissions(locked, fs::perms::owner_all);
    GTEST_SKIP() << "this user lists any folder (root, or Windows' read-only attribute): the "
                    "case runs where rights hold";
  }
  LogCapture log;
  const Attempt run = run_engine(box.install());
  // Restored right after the run and before the listing below, because that listing, and the
  // deletion of the sandbox, must descend into "locked".
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(run.finished && run.success) << run.text;
  EXPECT_EQ(box.listing("install"),
            (std::vector<std::string>{"Uninstall.exe", "locked", "locked/inside.dat"}));
  EXPECT_TRUE(box.canary_intact());
  // Two files are counted, bin/Larkvane.exe and models/voice.bin: inside.dat in the unlistable
  // folder is not counted, and Uninstall.exe is spared.
  EXPECT_TRUE(has(log.lines(), "INFO Файлов для удаления: 2"));
}

TEST(HostileEnvironment, RegisteredInstallLocationOfEveryType) {
  using platform::RegistryValue;
  struct Case {
    const char* name;
    RegistryValue value;
    bool use_registered;  // false: the default under LOCALAPPDATA
    bool refused;         // the engine refuses the path before removing anything
  };
  // "@install" is a marker replaced by the sandbox's install folder further down. Number and
  // other-type values fall back to the default. Empty and relative texts are used as stored and
  // then refused by the engine.
  const Case cases[] = {
      {"text naming the folder", {RegistryValue::Type::text, 0, "@install"}, true, false},
      {"number", {RegistryValue::Type::number, 7, ""}, false, false},
      {"any other type", {RegistryValue::Type::other, 0, ""}, false, false},
      {"empty text", {RegistryValue::Type::text, 0, ""}, true, true},
      {"relative text", {RegistryValue::Type::text, 0, "Programs"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFake scope;
    Sandbox box("hostile-registry");
    install_product(box);
    // Gives the default location something to remove when a run falls back to it.
    box.file("profile/AppData/Local/Programs/Larkvane/Larkvane.exe");
    RegistryValue value = c.value;
    if (value.text == "@install") value.text = box.install();
    scope.fake.set_registry_value(platform::RegistryRoot::current_user, larkvane::uninstall_key(),
                                  "InstallLocation", value);
    // With the current folder at "cwd", the relative text "Programs" would land on the bait
    // "cwd/Programs/Larkvane".
    CurrentFolder cwd(box.path("cwd"));
    const std::vector<std::string> bait_before = box.listing("cwd");
    LogCapture log;

    const std::string path = larkvane::detect_install_path();
    const std::string fallback =
        platform::join(platform::join(box.localappdata(), "Programs"), "Larkvane");
    EXPECT_EQ(path, c.use_registered ? value.text : fallback);
    const Attempt run = run_engine(path);

    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.success, !c.refused) << run.text;
    EXPECT_EQ(has(log.lines(), "ERROR Отказ: небезопасная папка установки"), c.refused);
    if (c.refused) {
      // A refusal comes before the first stage, so not a single progress value is reported.
      EXPECT_TRUE(run.percents.empty());
    }
    EXPECT_EQ(box.listing("cwd"), bait_before);
    EXPECT_TRUE(box.canary_intact());
    // install/bin is removed only when the run went to the sandbox's install folder; the fallback
    // and refused runs leave it in place.
    EXPECT_EQ(box.exists("install/bin"), path != box.install());
  }
}
