// The Win32 file system: plain deletes that change no attribute, absence told apart from
// failure, long paths, and names with Cyrillic letters, blanks and "%".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "installer/windows_platform.h"
#include "support/sandbox.h"
#include "windows/win32_test_support.h"

using platform::EntryKind;
using testing_support::Sandbox;
using win32_test::long_wide;
using win32_test::read_bytes;

namespace {

// Catches only FileSystemError; any other exception propagates and fails the test. "<no failure>"
// marks an action that succeeded.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::FileSystemError& failure) {
    return failure.what();
  }
  return "<no failure>";
}

TEST(PlainDelete, AReadOnlyFileIsRefusedAndKeepsItsAttribute) {
  Sandbox sandbox("readonly");
  const std::string path = sandbox.file("install/locked.dll", "payload");
  ASSERT_TRUE(SetFileAttributesW(long_wide(path).c_str(), FILE_ATTRIBUTE_READONLY));

  const std::string text = failure_of([&] { platform::delete_file(path); });
  EXPECT_NE(text.find("[WinError 5]"), std::string::npos) << text;
  EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\\\?\\"), std::string::npos) << text;
  EXPECT_EQ(read_bytes(path), "payload");
  // The refused delete left the read-only attribute in place, so the delete does not clear
  // attributes to force its way.
  EXPECT_EQ(GetFileAttributesW(long_wide(path).c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  // The attribute is cleared so that the file can be deleted once the test is done.
  SetFileAttributesW(long_wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(PlainDelete, AFileHeldOpenWithoutDeleteSharingIsRefused) {
  Sandbox sandbox("held");
  const std::string path = sandbox.file("install/Larkvane.exe", "running");
  // Read and write sharing are granted but delete sharing is not, so the delete must be refused.
  win32_test::Handle holder(CreateFileW(long_wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  ASSERT_TRUE(holder.valid());
  EXPECT_THROW(platform::delete_file(path), platform::FileSystemError);
  EXPECT_TRUE(platform::is_regular_file(path));
}

TEST(PlainDelete, APlainFileGoesAndAFolderIsRefused) {
  Sandbox sandbox("plain");
  const std::string file = sandbox.file("install/a.txt");
  platform::delete_file(file);
  EXPECT_EQ(platform::entry_kind(file), EntryKind::missing);
  // delete_file refuses a folder.
  EXPECT_THROW(platform::delete_file(sandbox.install()), platform::FileSystemError);
  // Deleting a file that is already gone also throws: to delete_file, absence is a failure.
  EXPECT_THROW(platform::delete_file(file), platform::FileSystemError);
  EXPECT_TRUE(platform::is_folder(sandbox.install()));
}

// Once the volume's refusal of the POSIX-semantics delete is remembered (Wine refuses it), the
// classic delete that follows still refuses what a plain delete refuses, with the same codes.
TEST(PlainDelete, AfterTheFastDeleteIsRefusedTheClassicOneRefusesAsAPlainDeleteDoes) {
  Sandbox sandbox("confined");
  const std::string first = sandbox.file("install/first.txt");
  const std::string read_only = sandbox.file("install/sub/ro.dll", "kept");
  const std::string held = sandbox.file("install/sub/held.dll", "kept");
  ASSERT_TRUE(SetFileAttributesW(long_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
  win32_test::Handle holder(CreateFileW(long_wide(held).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  ASSERT_TRUE(holder.valid());
  // From here on, deletes go through the ConfinedFolder for the install folder.
  platform::ConfinedFolder install(sandbox.install());
  // The first delete succeeds.
  install.delete_file(first);
  EXPECT_EQ(platform::entry_kind(first), EntryKind::missing);
  const std::string refused_read_only = failure_of([&] { install.delete_file(read_only); });
  EXPECT_NE(refused_read_only.find("[WinError 5]"), std::string::npos) << refused_read_only;
  const std::string refused_held = failure_of([&] { install.delete_file(held); });
  EXPECT_NE(refused_held.find("[WinError 32]"), std::string::npos) << refused_held;
  EXPECT_EQ(read_bytes(read_only), "kept");
  EXPECT_EQ(read_bytes(held), "kept");
  SetFileAttributesW(long_wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSystem, KindsAndExistenceOfWhatIsThereAndWhatIsNot) {
  Sandbox sandbox("kinds");
  const std::string file = sandbox.file("install/data.bin");
  // The same file with forward slashes must be recognised as well.
  std::string slashed = file;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  struct Case {
    std::string path;
    EntryKind kind;
  };
  // The missing cases cover an absent file, an absent parent, a path below a file, a name with
  // characters Windows forbids, and the empty string. Each is reported as missing rather than as
  // an error.
  const Case cases[] = {
      {file, EntryKind::file},
      {slashed, EntryKind::file},
      {sandbox.install(), EntryKind::folder},
      {sandbox.install() + "\\", EntryKind::folder},
      {sandbox.path("install/absent.txt"), EntryKind::missing},
      {sandbox.path("no folder/absent.txt"), EntryKind::missing},
      {file + "\\below a file", EntryKind::missing},
      {sandbox.path("bad?name*.txt"), EntryKind::missing},
      {"", EntryKind::missing},
  };
  // Every predicate must agree with entry_kind for each case.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::entry_kind(c.path), c.kind) << c.path;
    EXPECT_EQ(platform::exists(c.path), c.kind != EntryKind::missing) << c.path;
    EXPECT_EQ(platform::is_regular_file(c.path), c.kind == EntryKind::file) << c.path;
    EXPECT_EQ(platform::is_folder(c.path), c.kind == EntryKind::folder) << c.path;
  }
}

TEST(FileSystem, ListingAFileOrAMissingFolderFailsWithThePathInNormalForm) {
  Sandbox sandbox("listing");
  const std::string missing = sandbox.path("absent");
  // The trailing slash is dropped from the path quoted in the failure.
  const std::string text = failure_of([&] { platform::list_folder(missing + "/"); });
  EXPECT_NE(text.find("'" + missing + "'"), std::string::npos) << text;
  EXPECT_THROW(platform::list_folder(sandbox.file("a.txt")), platform::FileSystemError);
  EXPECT_TRUE(platform::list_folder(sandbox.folder("empty")).empty());
}

// Folders nested until the deepest paths pass 300 characters, well beyond MAX_PATH.
std::vector<std::string> make_deep_tree(const std::string& root) {
  std::vector<std::string> made;
  std::string folder = root;
  // Levels are added until the folder path reaches 320 characters. Each level adds a separator
  // plus "уровень N %длинный путь%", and made lists each folder followed by its file.
  for (int level = 0; folder.size() < 320; ++level) {
    folder = platform::join(folder, "уровень " + std::to_string(level) + " %длинный путь%");
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a value.
    EXPECT_TRUE(CreateDirectoryW(long_wide(folder).c_str(), nullptr)) << GetLastError();
    made.push_back(folder);
    const std::string file = platform::join(folder, "файл " + std::to_string(level) + ".txt");
    platform::write_file(file, "x");
    made.push_back(file);
  }
  return made;
}

TEST(FileSystem, ATreeDeeperThanMaxPathIsWalkedAndRemoved) {
  Sandbox sandbox("deep");
  const std::string root = sandbox.path("install");
  const std::vector<std::string> made = make_deep_tree(root);
  ASSERT_GT(made.back().size(), 300u);

  std::set<std::string> walked;
  // walk must report every folder and file below root but not root itself, since made does not
  // contain root.
  platform::walk(root, [&](std::string_view path, EntryKind) { walked.emplace(path); });
  EXPECT_EQ(walked, std::set<std::string>(made.begin(), made.end()));
  EXPECT_TRUE(platform::is_regular_file(made.back()));

  // Removes the whole tree, including paths over 300 characters.
  platform::remove_tree(root, platform::TreeFailures::ignore);
  EXPECT_EQ(platform::entry_kind(root), EntryKind::missing);
  EXPECT_TRUE(sandbox.canary_intact());
}

TEST(FileSystem, NamesWithCyrillicBlanksAndPercentSurviveEveryCall) {
  Sandbox sandbox("имена");
  const std::string folder = sandbox.folder("Программа %APPDATA% 100%");
  const std::vector<std::string> names{"Удалить Larkvane.lnk", "отчёт %1.txt", "ЁЖИК ёжик.log"};
  for (const auto& name : names) platform::write_file(platform::join(folder, name), name);

  std::vector<std::string> listed = platform::list_folder(folder);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(read_bytes(platform::join(folder, names[1])), names[1]);
  // The lookup uses other letter case, including the Cyrillic capital, and still finds the file.
  EXPECT_TRUE(platform::is_regular_file(platform::join(folder, "удалить LARKVANE.LNK")));

  for (const auto& name : names) platform::delete_file(platform::join(folder, name));
  // The folder is empty after the loop, so it can be removed.
  platform::remove_empty_folder(folder);
  EXPECT_FALSE(platform::exists(folder));
}

TEST(FileSystem, NamesCompareWithoutLetterCaseInEveryAlphabet) {
  EXPECT_TRUE(platform::same_name("Larkvane.EXE", "larkvane.exe"));
  EXPECT_TRUE(platform::same_name("C:\\Users\\ИВАН\\Desktop", "c:\\users\\иван\\DESKTOP"));
  // A trailing blank makes names differ; it is not trimmed before comparing.
  EXPECT_FALSE(platform::same_name("Larkvane.exe", "Larkvane.exe "));
  // Wildcard matching ignores case as well.
  EXPECT_TRUE(platform::name_matches("larkvane_*", "LARKVANE_cleanup_812.cmd"));
}

TEST(FileSystem, WriteFileReplacesAndAppendFileAppends) {
  Sandbox sandbox("write");
  const std::string path = sandbox.path("temp/файл.txt");
  platform::write_file(path, "first version, longer");
  // The second write is shorter than the first. The result must hold only "second", so the earlier
  // content is truncated, not overwritten in place.
  platform::write_file(path, "second");
  EXPECT_EQ(read_bytes(path), "second");
  {
    // The AppendFile goes out of scope before the content is read back.
    platform::AppendFile file(path);
    EXPECT_TRUE(file.append(" + more"));
  }
  EXPECT_EQ(read_bytes(path), "second + more");
  EXPECT_THROW(platform::write_file(sandbox.path("absent/x.txt"), "x"), platform::FileSystemError);
  // Opening for append in a missing folder throws PlatformError.
  EXPECT_THROW(platform::AppendFile(sandbox.path("absent/x.log")), platform::PlatformError);
}

TEST(Environment, WideVariablesAndTheTemporaryFolder) {
  Sandbox sandbox("окружение");
  const std::string value = "C:\\Users\\Иван Петров\\AppData %x%";
  sandbox.env().set("LARKVANE_TEST_VALUE", value);
  EXPECT_EQ(platform::get_env("LARKVANE_TEST_VALUE"), value);
  // A variable set to an empty string still exists and reads back as an empty string, not as
  // absent.
  sandbox.env().set("LARKVANE_TEST_VALUE", "");
  EXPECT_EQ(platform::get_env("LARKVANE_TEST_VALUE"), std::string());
  sandbox.env().unset("LARKVANE_TEST_VALUE");
  // Only unsetting the variable makes get_env report it as absent.
  EXPECT_EQ(platform::get_env("LARKVANE_TEST_VALUE"), std::nullopt);

  const std::string temp = sandbox.folder("Временная папка");
  // The trailing backslash given in TMP is dropped by temp_folder.
  sandbox.env().set("TMP", temp + "\\");
  EXPECT_EQ(platform::temp_folder(), temp);
}

TEST(StandardError, WritingWithoutAStreamIsHarmless) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  // With no standard error handle, the write must report false rather than fail.
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  const bool written = platform::write_standard_error("lost\n");
  // The real handle is restored before any check runs, so the second write below has a stream
  // again.
  SetStdHandle(STD_ERROR_HANDLE, saved);
  EXPECT_FALSE(written);
  EXPECT_TRUE(platform::write_standard_error("Лог-файл: проверка stderr\n"));
}

}  // namespace
