/*
 * Checks _cleanup_all_temp_files against a sandbox that holds a temporary folder and a profile
 * folder. Each fixture builds a tree, runs the cleanup under a LogCapture, and compares the
 * records with what stays in temp and profile. Those records are one DEBUG line per removal and a
 * closing INFO line. canary_intact must hold after every run, and the link tests aim their links
 * at the canary. Further tests cover letter case per platform, symbolic links, and a missing or
 * empty USERPROFILE. The last test shows an unexpected failure ending the cleanup with one
 * WARNING.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "installer/finishing/temp_cleanup.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using larkvane::finishing::_cleanup_all_temp_files;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::Sandbox;

namespace {

// The closing record of a run that finishes; the failure test shows it is absent when a step
// throws.
const std::string DONE = "INFO Все временные файлы Larkvane очищены";

// "DEBUG <text><full path of the sandbox entry>".
std::string debug_record(const Sandbox& box, const std::string& text, const std::string& entry) {
  // Builds "DEBUG " + text + the entry's full sandbox path, e.g. entry "temp/Ostrel_Installer.log"
  // becomes its absolute path after the text.
  return "DEBUG " + text + box.path(entry);
}

// Links cannot be made everywhere (Wine reports success and makes nothing): the caller skips.
bool make_link(const Sandbox& box, const std::string& target, const std::string& link) {
  // The third argument tells whether the target is a directory, since Windows needs to know this
  // to make a directory link rather than a file link.
  return testing_support::make_link(box.path(target), box.path(link),
                                    std::filesystem::is_directory(fs_path(box.path(target))));
}

struct Fixture {
  const char* name;
  std::function<void(Sandbox&)> make;
  // Records as produced by `expected(box)`, then what stays in temp/ and profile/.
  std::function<std::vector<std::string>(const Sandbox&)> records;
  std::vector<std::string> temp_after;
  std::vector<std::string> profile_after;
};

// The folders a sandbox profile holds before any fixture adds to it; an untouched profile lists
// exactly these.
const std::vector<std::string> PROFILE_BASE{"AppData", "AppData/Local", "AppData/Roaming",
                                            "Desktop"};

// Merges fixture entries into the base and sorts, matching the listing's order; e.g. {"models"}
// gives AppData, AppData/Local, AppData/Roaming, Desktop, models, and ".cache" sorts before
// "AppData".
std::vector<std::string> with_base(std::vector<std::string> extra) {
  extra.insert(extra.end(), PROFILE_BASE.begin(), PROFILE_BASE.end());
  std::sort(extra.begin(), extra.end());
  return extra;
}

}  // namespace

// Record order across fixtures follows the passes: logs, then the DLL caches, then matplotlib,
// with the profile rows coming after.
TEST(TempCleanup, EachFixtureLeavesWhatItMustAndRecordsWhatWent) {
  const std::vector<Fixture> fixtures{
      {"nothing to remove",
       [](Sandbox&) {},
       [](const Sandbox&) { return std::vector<std::string>{DONE}; },
       {},
       PROFILE_BASE},
      {"logs of every prefix and both patterns",
       [](Sandbox& box) {
         box.file("temp/Larkvane_Installer_1.log");
         box.file("temp/Ostrel_Uninstaller-2.log");
         box.file("temp/Ostrel_Installer.log");
         box.file("temp/Larkvane_Uninstaller.log");
         // The name must end in ".log": the .bak and .old suffixes keep these two, and "Other" is
         // not one of the prefixes.
         box.file("temp/Larkvane_Installer_1.log.bak");
         box.file("temp/Ostrel_Installer.log.old");
         box.file("temp/Other_Installer.log");
         box.folder("temp/Larkvane_Installer_dir.log");  // a folder match stays, silently
       },
       [](const Sandbox& box) {
         // Records go by prefix, then pattern: Ostrel before Larkvane, Installer before
         // Uninstaller within each, not by directory order.
         return std::vector<std::string>{
             debug_record(box, "Удалён лог: ", "temp/Ostrel_Installer.log"),
             debug_record(box, "Удалён лог: ", "temp/Ostrel_Uninstaller-2.log"),
             debug_record(box, "Удалён лог: ", "temp/Larkvane_Installer_1.log"),
             debug_record(box, "Удалён лог: ", "temp/Larkvane_Uninstaller.log"), DONE};
       },
       {"Larkvane_Installer_1.log.bak", "Larkvane_Installer_dir.log", "Ostrel_Installer.log.old",
        "Other_Installer.log"},
       PROFILE_BASE},
      {"cache folders of the temporary folder",
       [](Sandbox& box) {
         // Whole cache folders go with their nested contents, one record per folder, ostrel before
         // Larkvane.
         box.file("temp/ostrel_dll_cache/a.dll");
         box.file("temp/ostrel_dll_cache/sub/b.dll");
         box.file("temp/Larkvane_dll_cache/c.dll");
         box.file("temp/matplotlib/fontlist.json");
         box.folder("temp/matplotlib/tex.cache");
       },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалён UNC DLL кэш: ", "temp/ostrel_dll_cache"),
             debug_record(box, "Удалён UNC DLL кэш: ", "temp/Larkvane_dll_cache"),
             debug_record(box, "Удалён matplotlib кэш: ", "temp/matplotlib"), DONE};
       },
       {},
       PROFILE_BASE},
      {"a file named matplotlib stays, its record is written",
       [](Sandbox& box) { box.file("temp/matplotlib", "not a cache"); },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалён matplotlib кэш: ", "temp/matplotlib"), DONE};
       },
       {"matplotlib"},
       PROFILE_BASE},
      {"old self-delete scripts, .cmd before .vbs for each prefix",
       [](Sandbox& box) {
         // Matches are <prefix>_cleanup_<anything>.cmd or .vbs: an empty part after the underscore
         // still matches, while ".cmd.txt" and a name without the underscore stay.
         box.file("temp/larkvane_cleanup_812.vbs");
         box.file("temp/larkvane_cleanup_812.cmd");
         box.file("temp/ostrel_cleanup_5.vbs");
         box.file("temp/ostrel_cleanup_5.cmd");
         box.file("temp/Larkvane_cleanup_7.cmd");
         box.file("temp/larkvane_cleanup_.cmd");
         box.file("temp/larkvane_cleanup_812.cmd.txt");
         box.file("temp/larkvane_cleanup.vbs");
       },
       [](const Sandbox& box) {
         // Where letter case does not count, the lower-case files go in the "Larkvane" pass;
         // either way they follow in this order.
         return std::vector<std::string>{
             debug_record(box, "Удалён batch скрипт: ", "temp/ostrel_cleanup_5.cmd"),
             debug_record(box, "Удалён VBS скрипт: ", "temp/ostrel_cleanup_5.vbs"),
             debug_record(box, "Удалён batch скрипт: ", "temp/Larkvane_cleanup_7.cmd"),
             debug_record(box, "Удалён batch скрипт: ", "temp/larkvane_cleanup_.cmd"),
             debug_record(box, "Удалён batch скрипт: ", "temp/larkvane_cleanup_812.cmd"),
             debug_record(box, "Удалён VBS скрипт: ", "temp/larkvane_cleanup_812.vbs"),
             DONE};
       },
       {"larkvane_cleanup.vbs", "larkvane_cleanup_812.cmd.txt"},
       PROFILE_BASE},
      {"models holding only a cache full of files goes",
       [](Sandbox& box) {
         // models goes whole when its only entries are cache folders, whatever those hold.
         box.file("profile/models/cache/hub/model.bin");
         box.file("profile/models/cache/index.json");
       },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалена папка models: ", "profile/models"), DONE};
       },
       {},
       PROFILE_BASE},
      {"models holding both cache names goes",
       [](Sandbox& box) {
         // "cache" and ".cache" both count as cache names, even side by side.
         box.folder("profile/models/cache");
         box.file("profile/models/.cache/x");
       },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалена папка models: ", "profile/models"), DONE};
       },
       {},
       PROFILE_BASE},
      {"an empty models goes",
       [](Sandbox& box) { box.folder("profile/models"); },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалена папка models: ", "profile/models"), DONE};
       },
       {},
       PROFILE_BASE},
      {"models holding cache and another entry stays",
       [](Sandbox& box) {
         // One other entry keeps the whole models folder, its cache included.
         box.file("profile/models/cache/x");
         box.file("profile/models/voice.onnx");
       },
       [](const Sandbox&) { return std::vector<std::string>{DONE}; },
       {},
       with_base({"models", "models/cache", "models/cache/x", "models/voice.onnx"})},
      {"models holding a Cache stays on every platform",
       [](Sandbox& box) { box.file("profile/models/Cache/x"); },
       [](const Sandbox&) { return std::vector<std::string>{DONE}; },
       {},
       with_base({"models", "models/Cache", "models/Cache/x"})},
      {"a file named models stays, silently",
       [](Sandbox& box) { box.file("profile/models"); },
       [](const Sandbox&) { return std::vector<std::string>{DONE}; },
       {},
       with_base({"models"})},
      {".cache: empty huggingface goes, non-empty torch and .cache stay",
       [](Sandbox& box) {
         // Under .cache only empty huggingface and torch folders go; .cache itself stays even when
         // left empty.
         box.folder("profile/.cache/huggingface");
         box.file("profile/.cache/torch/hub/checkpoint.pt");
       },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалён пустой кэш: ", "profile/.cache/huggingface"), DONE};
       },
       {},
       with_base({".cache", ".cache/torch", ".cache/torch/hub", ".cache/torch/hub/checkpoint.pt"})},
      {".cache: both empty go, .cache stays",
       [](Sandbox& box) {
         box.folder("profile/.cache/huggingface");
         box.folder("profile/.cache/torch");
       },
       [](const Sandbox& box) {
         return std::vector<std::string>{
             debug_record(box, "Удалён пустой кэш: ", "profile/.cache/huggingface"),
             debug_record(box, "Удалён пустой кэш: ", "profile/.cache/torch"), DONE};
       },
       {},
       with_base({".cache"})},
  };

  // A fresh sandbox per fixture, so no fixture's leftovers reach the next.
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    Sandbox box("cleanup");
    fixture.make(box);
    LogCapture log;
    _cleanup_all_temp_files();
    EXPECT_EQ(log.lines(), fixture.records(box));
    EXPECT_EQ(box.listing("temp"), fixture.temp_after);
    EXPECT_EQ(box.listing("profile"), fixture.profile_after);
    EXPECT_TRUE(box.canary_intact());
  }
}

// Where names ignore case, the upper-case log and script match and go; elsewhere they stay and
// only the exact lower-case DLL cache name matches.
TEST(TempCleanup, PatternsMatchLetterCaseAsThePlatformComparesNames) {
  Sandbox box("cleanup case");
  box.file("temp/OSTREL_INSTALLER.LOG");
  box.file("temp/larkvane_dll_cache/x.dll");
  box.file("temp/LARKVANE_cleanup_3.vbs");
  LogCapture log;
  _cleanup_all_temp_files();
  if (platform::NAMES_IGNORE_CASE) {
    // "Larkvane_dll_cache" already names the lower-case folder: one record, at that name.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  debug_record(box, "Удалён лог: ", "temp/OSTREL_INSTALLER.LOG"),
                  debug_record(box, "Удалён UNC DLL кэш: ", "temp/Larkvane_dll_cache"),
                  debug_record(box, "Удалён VBS скрипт: ", "temp/LARKVANE_cleanup_3.vbs"), DONE}));
    EXPECT_EQ(box.listing("temp"), std::vector<std::string>{});
  } else {
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  debug_record(box, "Удалён UNC DLL кэш: ", "temp/larkvane_dll_cache"), DONE}));
    EXPECT_EQ(box.listing("temp"),
              (std::vector<std::string>{"LARKVANE_cleanup_3.vbs", "OSTREL_INSTALLER.LOG"}));
  }
}

TEST(TempCleanup, LinksAreNeverFollowedAndNamedLinksStay) {
  Sandbox box("cleanup links");
  box.folder("temp/holder");
  box.folder("profile/models");
  box.folder("profile/.cache");
  // If any link cannot be made, the whole test is skipped rather than run on a partial tree.
  if (!make_link(box, "canary", "temp/Larkvane_dll_cache") ||
      !make_link(box, "canary", "temp/matplotlib") ||
      !make_link(box, "canary/keep.txt", "temp/Larkvane_Installer_link.log") ||
      !make_link(box, "canary", "profile/models/cache") ||
      !make_link(box, "temp/holder", "profile/.cache/huggingface")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  LogCapture log;
  _cleanup_all_temp_files();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                debug_record(box, "Удалён лог: ", "temp/Larkvane_Installer_link.log"),
                debug_record(box, "Удалён UNC DLL кэш: ", "temp/Larkvane_dll_cache"),
                debug_record(box, "Удалён matplotlib кэш: ", "temp/matplotlib"),
                debug_record(box, "Удалена папка models: ", "profile/models"),
                debug_record(box, "Удалён пустой кэш: ", "profile/.cache/huggingface"), DONE}));
  // The log link went as a link; the named folder links were left alone; "models" went with
  // the link inside it, not through it.
  EXPECT_EQ(box.listing("temp"),
            (std::vector<std::string>{"Larkvane_dll_cache", "holder", "matplotlib"}));
  EXPECT_FALSE(box.exists("profile/models"));
  // huggingface here is a link to a folder, not an empty folder, and it stays.
  EXPECT_TRUE(box.exists("profile/.cache/huggingface"));
  EXPECT_TRUE(box.exists("temp/holder"));
  EXPECT_TRUE(box.canary_intact());
}

// Unset and empty USERPROFILE act alike: the profile steps are skipped rather than run against the
// current folder, which is why the current folder is moved to work/, which holds models and
// .cache/torch.
TEST(TempCleanup, WithoutAProfileFolderTheProfileRowsAreSkipped) {
  for (const bool unset : {true, false}) {
    SCOPED_TRACE(unset ? "USERPROFILE unset" : "USERPROFILE empty");
    Sandbox box("cleanup no profile");
    box.folder("profile/models");
    box.folder("work/models");
    box.folder("work/.cache/torch");
    box.file("temp/Ostrel_Installer.log");
    if (unset) {
      box.env().unset("USERPROFILE");
    } else {
      box.env().set("USERPROFILE", "");
    }
    // The previous current folder is restored right after the call, before any check.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(fs_path(box.path("work")));
    LogCapture log;
    _cleanup_all_temp_files();
    std::filesystem::current_path(previous);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  debug_record(box, "Удалён лог: ", "temp/Ostrel_Installer.log"), DONE}));
    EXPECT_TRUE(box.exists("work/models"));
    EXPECT_TRUE(box.exists("work/.cache/torch"));
    EXPECT_TRUE(box.exists("profile/models"));
  }
}

TEST(TempCleanup, AnUnexpectedFailureEndsTheCleanupWithOneWarning) {
  Sandbox box("cleanup failure");
  box.file("temp/Larkvane_Uninstaller-old.log");
  box.file("temp/ostrel_dll_cache/a.dll");
  box.file("temp/larkvane_cleanup_1.cmd");
  box.folder("profile/models");
  // A link that loops on itself: its existence test fails for another reason than absence.
  std::error_code error;
  std::filesystem::create_symlink(fs_path(box.path("temp/matplotlib")),
                                  fs_path(box.path("temp/matplotlib")), error);
  if (error || !box.exists("temp/matplotlib")) GTEST_SKIP() << "symbolic links cannot be made";
  LogCapture log;
  _cleanup_all_temp_files();
  const auto records = log.lines();
  // Exactly three records: DEBUG lines for the two steps done before matplotlib, then the warning,
  // and no closing INFO.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], debug_record(box, "Удалён лог: ", "temp/Larkvane_Uninstaller-old.log"));
  EXPECT_EQ(records[1], debug_record(box, "Удалён UNC DLL кэш: ", "temp/ostrel_dll_cache"));
  EXPECT_TRUE(records[2].starts_with("WARNING Ошибка очистки временных файлов: ")) << records[2];
  EXPECT_NE(records[2].find("matplotlib"), std::string::npos) << records[2];
  // Later rows were not reached; what went before stays gone.
  EXPECT_TRUE(box.exists("temp/larkvane_cleanup_1.cmd"));
  EXPECT_TRUE(box.exists("profile/models"));
  EXPECT_FALSE(box.exists("temp/ostrel_dll_cache"));
}
