// The log file on Windows: its share mode while open, and its bytes under a temporary folder
// whose path holds Cyrillic letters, blanks and "%".
#include <gtest/gtest.h>

#include <string>

#include "installer/log.h"
#include "installer/windows_platform.h"
#include "support/sandbox.h"
#include "windows/win32_test_support.h"

using testing_support::Sandbox;
using win32_test::long_wide;
using win32_test::read_bytes;

namespace {

// Builds an info record with a fixed timestamp, so every formatted line has the same prefix; the
// last field, 41, appears as the zero-padded milliseconds ",041".
logging::Record record(std::string message) {
  logging::Record r;
  r.time = {2025, 3, 7, 9, 5, 2, 41};
  r.level = logging::Level::info;
  r.message = std::move(message);
  return r;
}

TEST(LogFile, OthersMayReadAndWriteItButNotDeleteItWhileOpen) {
  Sandbox sandbox("share");
  const std::string path = sandbox.path("temp/Larkvane_Uninstaller.log");
  auto sink = logging::open_file_sink(path);
  sink->write(record("first"));

  // The sharing flags here allow everything, so whether this read-write open succeeds depends only
  // on the share mode the sink's own handle grants.
  win32_test::Handle other(CreateFileW(long_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(other.valid()) << GetLastError();
  // Both the raw delete and the platform wrapper fail while the sink is open, because the sink's
  // handle does not share deletion; the wrapper reports this as FileSystemError.
  EXPECT_FALSE(DeleteFileW(long_wide(path).c_str()));
  EXPECT_THROW(platform::delete_file(path), platform::FileSystemError);

  // A second run's sink appends beside the first, as two uninstallers running at once would.
  auto second = logging::open_file_sink(path);
  second->write(record("second"));
  // "third" comes after "second" even though its sink opened first, so each write lands at the
  // file's current end rather than at a position the sink remembers.
  sink->write(record("third"));
  EXPECT_EQ(read_bytes(path),
            "2025-03-07 09:05:02,041 - INFO - first\r\n"
            "2025-03-07 09:05:02,041 - INFO - second\r\n"
            "2025-03-07 09:05:02,041 - INFO - third\r\n");

  // Every handle must be closed before the delete can succeed; assigning an empty Handle swaps the
  // open one into a temporary that closes it.
  sink.reset();
  second.reset();
  other = win32_test::Handle();
  EXPECT_NO_THROW(platform::delete_file(path));
  EXPECT_FALSE(platform::exists(path));
}

TEST(LogFile, LivesUnderACyrillicTempFolderAsUtf8WithCrLf) {
  // The literal "%TEMP%" and the blanks in the folder name check that the path is used as plain
  // text and never expanded or split.
  Sandbox sandbox("журнал %TEMP% лог");
  const std::string temp = sandbox.path("Временные файлы");
  sandbox.folder("Временные файлы");
  // log_file_path reads TEMP from this sandboxed environment, so the log must land in the Cyrillic
  // folder.
  sandbox.env().set("TEMP", temp);

  const std::string path = logging::log_file_path();
  EXPECT_EQ(path, temp + "\\Larkvane_Uninstaller.log");
  auto sink = logging::open_file_sink(path);
  logging::Record r = record("Удалён ярлык: C:\\Users\\Иван\\Desktop\\Larkvane.lnk");
  r.level = logging::Level::warning;
  // Each detail is written after the message on its own CRLF-ended line, keeping only its own
  // leading blanks.
  r.details = {"вторая строка", "  where: _remove_files"};
  sink->write(r);
  sink.reset();

  EXPECT_EQ(read_bytes(path),
            "2025-03-07 09:05:02,041 - WARNING - Удалён ярлык: "
            "C:\\Users\\Иван\\Desktop\\Larkvane.lnk\r\nвторая строка\r\n"
            "  where: _remove_files\r\n");
  // The folder holds nothing but the log, so opening and closing the sink left no other files
  // behind.
  EXPECT_EQ(platform::list_folder(temp), std::vector<std::string>{"Larkvane_Uninstaller.log"});
}

}  // namespace
