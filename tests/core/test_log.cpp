/*
 * Tests the log's record format, the location of its file, appending across runs, the fallback to
 * standard error, concurrent writers and the hold an open log keeps on its file. format_record
 * takes the line ending from the caller and uses it for the message line and every detail line.
 * Line breaks and bidirectional controls inside a message or detail become <U+XXXX> marks, so each
 * record line stays one line. The tests that compare whole lines run under ScopedFake, where every
 * record carries the same timestamp, and LoggerReset restores the sinks afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "installer/log.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using logging::Level;
using logging::Record;
using testing_support::LoggerReset;
using testing_support::read_bytes;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {}  // namespace

TEST(LogFormat, LinesCarryTruncatedMillisecondsAndDetailLines) {
  struct Case {
    platform::LocalTime time;
    Level level;
    std::string message;
    std::vector<std::string> details;
    const char* expected;
  };
  // Milliseconds are printed as three zero-padded digits, so 41 gives ",041" and 6 gives ",006". A
  // "\r\n" inside a message becomes two marks.
  const Case cases[] = {
      {{2025, 3, 7, 9, 5, 2, 41},
       Level::info,
       "Лог-файл: x",
       {},
       "2025-03-07 09:05:02,041 - INFO - Лог-файл: x\r\n"},
      {{2026, 12, 31, 23, 59, 59, 999},
       Level::warning,
       "a\nb",
       {},
       "2026-12-31 23:59:59,999 - WARNING - a<U+000A>b\r\n"},
      {{2025, 1, 2, 0, 0, 0, 0},
       Level::error,
       "Ошибка удаления",
       {"  kind: X", "  text: y"},
       "2025-01-02 00:00:00,000 - ERROR - Ошибка удаления\r\n  kind: X\r\n  text: y\r\n"},
      {{2025, 1, 2, 3, 4, 5, 6},
       Level::debug,
       "line\r\nbreak",
       {},
       "2025-01-02 03:04:05,006 - DEBUG - line<U+000D><U+000A>break\r\n"},
  };
  for (const Case& c : cases) {
    Record record{c.time, c.level, c.message, c.details};
    EXPECT_EQ(logging::format_record(record, "\r\n"), c.expected);
  }
  // With "\n" as the ending, detail lines end with "\n" as well.
  Record record{{2025, 3, 7, 9, 5, 2, 41}, Level::info, "a", {"  b"}};
  EXPECT_EQ(logging::format_record(record, "\n"), "2025-03-07 09:05:02,041 - INFO - a\n  b\n");
}

// A path that holds a line break and a bidirectional control cannot forge a record or show
// another name: the file gets one line for the record, with the characters as marks.
TEST(LogFormat, APathCannotStartALineOrReorderWhatFollows) {
  LoggerReset reset;
  ScopedFake scope;
  Sandbox box("log-forge");
  const std::string path = box.path("temp/forge.log");
  logging::add_sink(logging::open_file_sink(path));
  const std::string forged = "C:\\x\n2025-03-07 09:05:02,041 - INFO - Удалён ярлык: y";
  // The bytes are the right-to-left override, which the expected file shows as <U+202E>, so it
  // cannot reorder the text that follows.
  logging::warning("Не удалось удалить: " + forged +
                   "\xE2\x80\xAE"
                   "exe.txt: denied");
  // Three plain detail strings come out as where, kind and text lines. The forged line break
  // inside the text detail is marked too.
  logging::error("Ошибка удаления", {"run", "FileSystemError", "gone: '" + forged + "'"});
  // The sink is detached before the file is read.
  logging::clear_sinks();
  EXPECT_EQ(read_bytes(path),
            "2025-03-07 09:05:02,041 - WARNING - Не удалось удалить: C:\\x<U+000A>2025-03-07 "
            "09:05:02,041 - INFO - Удалён ярлык: y<U+202E>exe.txt: denied\r\n"
            "2025-03-07 09:05:02,041 - ERROR - Ошибка удаления\r\n"
            "  where: run\r\n"
            "  kind: FileSystemError\r\n"
            "  text: gone: 'C:\\x<U+000A>2025-03-07 09:05:02,041 - INFO - Удалён ярлык: y'\r\n");
}

TEST(LogFile, PathComesFromTempOrIsTheBareName) {
  testing_support::ScopedEnv env;
  env.set("TEMP", "some folder");
  // TEMP and the file name are joined with platform::SEPARATOR. An empty or unset TEMP gives the
  // bare name.
  EXPECT_EQ(logging::log_file_path(),
            std::string("some folder") + platform::SEPARATOR + "Larkvane_Uninstaller.log");
  env.set("TEMP", "");
  EXPECT_EQ(logging::log_file_path(), "Larkvane_Uninstaller.log");
  env.unset("TEMP");
  EXPECT_EQ(logging::log_file_path(), "Larkvane_Uninstaller.log");
}

TEST(LogFile, TwoRunsAppendTwoBlocksEachOpeningWithTheBanner) {
  LoggerReset reset;
  ScopedFake scope;
  Sandbox box("log");
  logging::configure_at_load();
  logging::info("первый запуск");
  // Each configure_at_load writes the banner and the log-file line again. The file is appended to,
  // not truncated.
  logging::configure_at_load();  // a second run reopens and appends
  const std::string log = box.path("temp/Larkvane_Uninstaller.log");
  const std::string banner =
      "2025-03-07 09:05:02,041 - INFO - === Лог деинсталлятора Larkvane ===\r\n"
      "2025-03-07 09:05:02,041 - INFO - Лог-файл: " +
      log + "\r\n";
  EXPECT_EQ(read_bytes(log),
            banner + "2025-03-07 09:05:02,041 - INFO - первый запуск\r\n" + banner);
}

TEST(LogFile, AnUnopenableFileLeavesTheStandardErrorSink) {
  LoggerReset reset;
  ScopedFake scope;
  Sandbox box("log-missing");
  box.env().set("TEMP", box.path("no/such/folder"));
  testing::internal::CaptureStderr();
  logging::configure_at_load();
  logging::warning("still here");
  const std::string err = testing::internal::GetCapturedStderr();
  // With the folder missing, a notice and all records go to standard error with "\n" endings, and
  // the folder is not created.
  EXPECT_NE(err.find("cannot be opened"), std::string::npos);
  EXPECT_NE(err.find("2025-03-07 09:05:02,041 - INFO - === Лог деинсталлятора Larkvane ===\n"),
            std::string::npos);
  EXPECT_NE(err.find(" - WARNING - still here\n"), std::string::npos);
  EXPECT_FALSE(box.exists("no"));
}

TEST(LogFile, ConcurrentWritersNeverInterleaveRecords) {
  LoggerReset reset;
  Sandbox box("log-threads");
  const std::string path = box.path("temp/threads.log");
  logging::add_sink(logging::open_file_sink(path));
  constexpr int kThreads = 4, kRecords = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kRecords; ++i) {
        logging::write(logging::Level::info,
                       "thread " + std::to_string(t) + " record " + std::to_string(i),
                       {"second line " + std::to_string(t) + "/" + std::to_string(i)});
      }
    });
  }
  for (auto& writer : writers) writer.join();
  logging::clear_sinks();

  std::istringstream lines(read_bytes(path));
  std::vector<int> next(kThreads, 0);
  std::string first, second;
  int records = 0;
  // Each record is two lines. getline splits on "\n", so the second line keeps its "\r".
  while (std::getline(lines, first) && std::getline(lines, second)) {
    const auto at = first.find(" - INFO - thread ");
    ASSERT_NE(at, std::string::npos) << first;
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + at, " - INFO - thread %d record %d", &t, &i), 2);
    // Threads may take turns between records, but each thread's own counter must rise by one with
    // every record.
    EXPECT_EQ(i, next[t]++) << "records of one thread keep their order";
    EXPECT_EQ(second, "second line " + std::to_string(t) + "/" + std::to_string(i) + "\r");
    ++records;
  }
  EXPECT_EQ(records, kThreads * kRecords);
}

TEST(LogFile, TheOpenLogCannotBeDeletedButOtherFilesCan) {
  Sandbox box("log-held");
  const std::string path = box.path("temp/Larkvane_Uninstaller.log");
  const std::string other = box.file("temp/Larkvane_Uninstaller.log.txt");
  {
    auto sink = logging::open_file_sink(path);
    // While the sink is open, deleting the log throws FileSystemError, yet a file with a similar
    // name can still be deleted.
    EXPECT_THROW(platform::delete_file(path), platform::FileSystemError);
    EXPECT_TRUE(box.exists("temp/Larkvane_Uninstaller.log"));
    platform::delete_file(other);
    EXPECT_FALSE(box.exists("temp/Larkvane_Uninstaller.log.txt"));
  }
  // The sink was destroyed at the end of the block above, so the file can now be deleted.
  platform::delete_file(path);  // closed: an ordinary file again
  EXPECT_FALSE(box.exists("temp/Larkvane_Uninstaller.log"));
}
