// The log under load: many writer threads, many records, some spanning several lines. Every
// record reaches the file whole, and each thread's records keep their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/log.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using testing_support::LoggerReset;
using testing_support::read_bytes;
namespace {

constexpr int WRITERS = 8;
// 8 × 25,000 = 200,000 records in all.
constexpr int RECORDS_PER_WRITER = 25'000;

// Record i of writer t: now and then a long one, or one with detail lines, so that records of
// very different sizes meet in the file.
std::string payload(int t, int i) { return std::string(static_cast<std::size_t>(i % 97), 'a' + t); }
// One record in ten (i = 3, 13, …) is logged at WARNING with two detail lines.
bool has_details(int i) { return i % 10 == 3; }
// One record in a thousand carries a 6000-character detail line. Since i % 1000 == 7 means i % 10
// == 7, a long record never also has the two details.
bool is_long(int i) { return i % 1000 == 7; }

}  // namespace

TEST(LogLoad, EightWritersKeepEveryRecordWholeAndInOrder) {
  LoggerReset reset;
  testing_support::Sandbox box("log-load");
  const std::string path = box.path("temp/load.log");
  // Sinks are cleared first so that only the file sink receives the records.
  logging::clear_sinks();
  logging::add_sink(logging::open_file_sink(path));

  std::vector<std::thread> writers;
  for (int t = 0; t < WRITERS; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < RECORDS_PER_WRITER; ++i) {
        std::string message =
            "w" + std::to_string(t) + " #" + std::to_string(i) + " " + payload(t, i);
        std::vector<std::string> details;
        if (is_long(i)) details.push_back(std::string(6000, 'L'));
        if (has_details(i)) {
          details.push_back("  where: w" + std::to_string(t));
          details.push_back("  text: #" + std::to_string(i));
        }
        logging::write(has_details(i) ? logging::Level::warning : logging::Level::info, message,
                       std::move(details));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  logging::clear_sinks();

  const std::string bytes = read_bytes(path);
  ASSERT_GE(bytes.size(), 2u);
  // The file must end with a complete line ending, so the last record was not cut off.
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::vector<int> next(WRITERS, 0);
  std::size_t at = 0;
  int records = 0;
  // Lines are split only on "\r\n". A bare "\n" inside a record would not end a line, and the body
  // comparison would fail.
  auto next_line = [&](std::string& line) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    line.assign(bytes, at, end - at);
    at = end + 2;
    return true;
  };
  std::string line;
  while (next_line(line)) {
    // "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - w<t> #<i> <payload>"
    ASSERT_GT(line.size(), 24u) << "record " << records;
    ASSERT_EQ(line.substr(23, 3), " - ") << line.substr(0, 80);
    const std::size_t body = line.find(" - ", 26);
    ASSERT_NE(body, std::string::npos) << line.substr(0, 80);
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + body, " - w%d #%d", &t, &i), 2) << line.substr(0, 80);
    ASSERT_TRUE(t >= 0 && t < WRITERS) << line.substr(0, 80);
    // Each writer's i must come in sequence; a lost or reordered record breaks the count.
    ASSERT_EQ(i, next[t]) << "writer " << t << " lost or reordered a record";
    ++next[t];
    const std::string expected_level = has_details(i) ? "WARNING" : "INFO";
    EXPECT_EQ(line.substr(26, body - 26), expected_level);
    const std::string expected_body =
        " - w" + std::to_string(t) + " #" + std::to_string(i) + " " + payload(t, i);
    ASSERT_EQ(line.substr(body), expected_body) << "a record was cut or mixed";
    // Detail lines must directly follow their own record, with no line from another writer in
    // between.
    if (is_long(i)) {
      ASSERT_TRUE(next_line(line));
      ASSERT_EQ(line, std::string(6000, 'L'));
    }
    if (has_details(i)) {
      ASSERT_TRUE(next_line(line));
      ASSERT_EQ(line, "  where: w" + std::to_string(t));
      ASSERT_TRUE(next_line(line));
      ASSERT_EQ(line, "  text: #" + std::to_string(i));
    }
    ++records;
  }
  // No bytes may remain after the last "\r\n".
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(records, WRITERS * RECORDS_PER_WRITER);
  for (int t = 0; t < WRITERS; ++t) EXPECT_EQ(next[t], RECORDS_PER_WRITER) << "writer " << t;
}
