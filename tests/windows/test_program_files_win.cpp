// The file-removal stage against the real Windows file system: names outside ASCII, files that
// Windows refuses to delete, and paths far beyond MAX_PATH.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/native_services_override.h"
#include "support/sandbox.h"
#include "support/stage_run.h"
#include "win32_test_support.h"

namespace {

using larkvane::Localization;
using larkvane::UninstallEngine;
using testing_support::CapturedRecord;
using testing_support::LogCapture;
using testing_support::Sandbox;
using win32_test::Handle;
using win32_test::long_wide;
using Report = testing_support::StageRun::Report;
using Strings = std::vector<std::string>;

using testing_support::StageRun;

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The one WARNING of a file that stayed: its path in normal form, then the system's reason.
void expect_refused(const std::vector<CapturedRecord>& records, const std::string& path,
                    const std::string& code) {
  // Exactly two records are expected: the count record first, then the single warning. A second
  // warning or a missing count fails here, before the records are indexed.
  ASSERT_EQ(records.size(), 2u);
  // Every refusal test builds three removable files (a.txt, lib/b.dll and the refused one), so the
  // count record always reads 3 and means "Files to delete: 3".
  EXPECT_EQ(records[0].message, "Файлов для удаления: 3");
  EXPECT_EQ(records[1].level, logging::Level::warning);
  // The message must begin with "Could not delete: " and the path exactly as the sandbox returned
  // it. A path rewritten into another form (other slashes, a long-path prefix) fails this check.
  EXPECT_TRUE(starts_with(records[1].message, "Не удалось удалить: " + path + ": "))
      << records[1].message;
  // The Windows error code may appear anywhere after the path, so the test checks only that it is
  // present.
  EXPECT_NE(records[1].message.find(code), std::string::npos) << records[1].message;
}

TEST(ProgramFilesWin, InstallationUnderCyrillicBlanksAndPercentIsRemoved) {
  // The sandbox folder itself holds a blank, a percent sign and Cyrillic letters, so every path
  // the stage touches carries them.
  Sandbox box("Мои программы 100% Larkvane");
  box.file("install/Larkvane.exe");
  box.file("install/голоса/русский диктор/модель %1%.onnx");
  box.file("install/runtime/python 3.11/lib/файл.py");
  box.file("install/Uninstall.exe");
  StageRun run(box.install());
  run();
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 3"});
  // There is only one report, at 50, with zero of three done. No further report follows as each
  // file goes.
  EXPECT_EQ(run.reports, (std::vector<Report>{{50, "Removing files... (0/3)"}}));
  // Four files were made but the count is 3: Uninstall.exe is neither counted nor removed.
  EXPECT_EQ(platform::list_folder(box.install()), Strings{"Uninstall.exe"});
  // The canary lies outside the install folder; it shows that nothing beyond the given tree was
  // touched.
  EXPECT_TRUE(box.canary_intact());
}

TEST(ProgramFilesWin, ReadOnlyFileStaysWithItsFolders) {
  Sandbox box;
  box.file("install/a.txt");
  box.file("install/lib/b.dll");
  const std::string locked = box.file("install/models/voice/ro.bin");
  // A read-only file makes the delete fail with access denied (WinError 5).
  ASSERT_TRUE(SetFileAttributesW(long_wide(locked).c_str(), FILE_ATTRIBUTE_READONLY));
  StageRun run(box.install());
  run();
  expect_refused(run.log.records(), locked, "[WinError 5]");
  EXPECT_EQ(run.reports, (std::vector<Report>{{50, "Removing files... (0/3)"}}));
  // a.txt and lib/b.dll go, and so does the emptied lib folder. models and models/voice stay
  // because they still hold the refused file.
  EXPECT_EQ(box.listing("install"), (Strings{"models", "models/voice", "models/voice/ro.bin"}));
  // The read-only attribute is cleared afterwards so that the file can be deleted once the test is
  // done.
  SetFileAttributesW(long_wide(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ProgramFilesWin, FileHeldOpenWithoutDeleteSharingStaysWithItsFolders) {
  Sandbox box;
  box.file("install/a.txt");
  box.file("install/lib/b.dll");
  const std::string busy = box.file("install/bin/busy.dll");
  // The file is opened with read sharing only, without FILE_SHARE_DELETE. While holder lives, a
  // delete through another handle fails with a sharing violation (WinError 32).
  const Handle holder(CreateFileW(long_wide(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  StageRun run(box.install());
  run();
  expect_refused(run.log.records(), busy, "[WinError 32]");
  // holder is still open here, so the listing reflects the stage run while the file was held.
  EXPECT_EQ(box.listing("install"), (Strings{"bin", "bin/busy.dll"}));
}

TEST(ProgramFilesWin, TreeWithPathsLongerThanThreeHundredCharactersIsRemovedCompletely) {
  Sandbox box;
  // Eight levels of 40-character names: the deepest files lie well past 300 characters.
  std::string folder = box.install();
  std::vector<std::string> files;
  for (int level = 0; level < 8; ++level) {
    // Each name is 6 + 1 + 32 = 39 characters, 40 with the separator. Eight levels add 320
    // characters below install, and the 43-character file name lies past that.
    folder = platform::join(folder, "level_" + std::to_string(level) + std::string(32, 'n'));
    ASSERT_TRUE(CreateDirectoryW(long_wide(folder).c_str(), nullptr)) << level;
    files.push_back(platform::join(folder, "resource_" + std::string(30, 'r') + ".dat"));
    // CREATE_NEW with no sharing. The Handle closes at the end of each pass, so no file is still
    // open when the stage runs.
    const Handle file(CreateFileW(long_wide(files.back()).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid()) << level;
  }
  // This guards the test's premise: if the deepest path were short, the test would prove nothing
  // about long paths.
  ASSERT_GT(files.back().size(), 300u);
  StageRun run(box.install());
  run();
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 8"});
  // Every level goes, not just the files; only the install folder itself remains, and it is empty.
  EXPECT_EQ(platform::list_folder(box.install()), Strings{});
}

}  // namespace

namespace {

// The real services, with the seams of the confined deletions: attempts of the POSIX-semantics
// delete counted, and a chosen folder made to count as a junction swapped in for it (Wine
// cannot make junctions).
struct Seams : testing_support::NativeServicesOverride {
  // The override increments this on each attempt of the POSIX-semantics delete, for the whole time
  // the seams are installed.
  int posix_tries = 0;
  std::string junction;  // a folder that counts as a junction
  void posix_delete_tried() override { ++posix_tries; }
  // Only an exact string match counts, so the junction path must be spelled the way the stage
  // builds it.
  bool counts_as_swapped_folder(const std::string& path) override { return path == junction; }
};

TEST(ProgramFilesWin, NamesEndingInDotsOrBlanksAreTheFilesTheyAreAndCountOnce) {
  Sandbox box;
  box.file("install/own.txt");
  // Names ending in a dot or blank, which ordinary Win32 path handling would trim. "..." and ".. "
  // look like the relative folder names but are real entries here.
  for (const std::string name : {"sub.", "sub ", "...", ".. ", "файл. "}) {
    const std::string folder = platform::join(box.install(), name);
    ASSERT_TRUE(CreateDirectoryW(long_wide(folder).c_str(), nullptr)) << name;
    // Each file is named after its folder, so no two files share a name and each can be counted
    // once.
    platform::write_file(platform::join(folder, "inside" + name), name);
  }
  StageRun run(box.install());
  run();
  // Six is own.txt plus one file inside each of the five folders; each odd name is counted once,
  // never twice.
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 6"});
  EXPECT_EQ(platform::list_folder(box.install()), Strings{});
  EXPECT_TRUE(box.canary_intact());
}

TEST(ProgramFilesWin, NoDeletionPassesThroughAFolderThatIsAJunctionNow) {
  Sandbox box;
  box.file("install/a.txt");
  const std::string notes = box.file("install/sub/notes.txt", "kept");
  box.folder("install/sub/inner");
  Seams seams;
  // Built with box.path so it matches the path string the stage compares against in
  // counts_as_swapped_folder.
  seams.junction = box.path("install/sub");
  // Held for the rest of the test so the seams are in force while the stage runs.
  const platform::ScopedServices installed(seams);
  StageRun run(box.install());
  run();
  const auto records = run.log.records();
  // The count record and one warning, for notes.txt only. sub/inner holds no file, so it produces
  // no warning of its own.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].level, logging::Level::warning);
  EXPECT_TRUE(starts_with(
      records[1].message,
      "Не удалось удалить: " + notes + ": 'sub' is no longer the folder that was listed"))
      << records[1].message;
  // The file under the swapped folder keeps its content: nothing was deleted through sub.
  EXPECT_EQ(win32_test::read_bytes(notes), "kept");
  // a.txt, which lies outside sub, is gone; everything under sub stays.
  EXPECT_EQ(box.listing("install"), (Strings{"sub", "sub/inner", "sub/notes.txt"}));
}

// Wine refuses the POSIX-semantics delete as unsupported: it is asked once for the whole stage,
// every file still goes and the records are those of any run.
TEST(ProgramFilesWin, TheFastDeleteRefusedIsAskedOncePerVolume) {
  Sandbox box;
  // 40 files over four folders d0 to d3, ten each: i % 4 picks the folder, so files f0, f4, f8 and
  // so on share d0.
  for (int i = 0; i < 40; ++i)
    box.file("install/d" + std::to_string(i % 4) + "/f" + std::to_string(i));
  Seams seams;
  const platform::ScopedServices installed(seams);
  StageRun run(box.install());
  run();
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 40"});
  EXPECT_EQ(platform::list_folder(box.install()), Strings{});
  // One attempt across 40 files in four folders: after the first refusal, the stage does not try
  // that delete again.
  EXPECT_EQ(seams.posix_tries, 1);
}

}  // namespace
