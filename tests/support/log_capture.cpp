/*
 * A private sink, added to the logger on construction and removed on destruction, appends each
 * record under its mutex. records() copies the list under the same lock, and messages() and
 * lines() build on that copy, so none of them reads the list while a writer adds to it.
 */
#include "support/log_capture.h"

namespace testing_support {

class LogCapture::CaptureSink final : public logging::Sink {
 public:
  void write(const logging::Record& record) override {
    std::lock_guard lock(mutex);
    // Details are kept even though CapturedRecord's equality ignores them.
    records.push_back({record.level, record.message, record.details});
  }
  mutable std::mutex mutex;
  std::vector<CapturedRecord> records;
};

LogCapture::LogCapture() : sink_(std::make_shared<CaptureSink>()) { logging::add_sink(sink_); }

LogCapture::~LogCapture() { logging::remove_sink(sink_); }

std::vector<CapturedRecord> LogCapture::records() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->records;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (const auto& record : records()) out.push_back(record.message);
  return out;
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (const auto& record : records()) {
    out.push_back(std::string(logging::level_name(record.level)) + " " + record.message);
  }
  return out;
}

void LogCapture::clear() {
  std::lock_guard lock(sink_->mutex);
  sink_->records.clear();
}

}  // namespace testing_support
