// Collects the log's records for a test's scope.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "installer/log.h"

namespace testing_support {

struct CapturedRecord {
  logging::Level level;
  std::string message;
  std::vector<std::string> details;
  bool operator==(const CapturedRecord& other) const {
    return level == other.level && message == other.message;
  }
};

// Drops the logger's sinks at the end of a test that configured its own (closing the log file
// before the test's sandbox goes).
struct LoggerReset {
  ~LoggerReset() { logging::clear_sinks(); }
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<CapturedRecord> records() const;
  std::vector<std::string> messages() const;
  // "LEVEL message" lines, handy in table comparisons.
  std::vector<std::string> lines() const;
  void clear();

 private:
  class CaptureSink;
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace testing_support
