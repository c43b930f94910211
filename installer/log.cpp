/*
 * Keeps one process-wide logger: a mutex-guarded list of sinks, a pending exit warning, and a flag
 * for a log file that could not be opened. write stamps a record with the local time, copies the
 * sink list under the lock and hands the record to each sink outside it. configure_at_load resets
 * the sinks and writes two banner records, so it comes before the records that should reach the
 * file. The first set_exit_warning registers write_exit_warning with atexit, and a warning is
 * written at most once until clear_exit_warning.
 */
#include "installer/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "installer/visible_text.h"
#include "utils/app_metadata.h"

namespace logging {
namespace {

struct Logger {
  // A Sink's own mutex orders its writes, so this lock covers only the shared fields, never a
  // write.
  std::mutex mutex;  // guards the list and the exit warning; each sink serialises its records
  std::vector<std::shared_ptr<Sink>> sinks;
  std::string exit_warning;
  bool exit_warning_written = false;
  bool file_unavailable = false;
};

// Built on first use and shared by every function here.
Logger& logger() {
  static Logger instance;
  return instance;
}

// Only the last two decimal digits are kept: 7 gives "07", 41 gives "41", 123 gives "23".
void append_two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

class FileSink final : public Sink {
 public:
  explicit FileSink(const std::string& path) : file_(path) {}
  void write(const Record& record) override {
    // The text is formatted before the lock is taken; only the append is serialised, so concurrent
    // records are not interleaved. The file gets CRLF line ends.
    const std::string text = format_record(record, "\r\n");
    std::lock_guard lock(mutex_);
    file_.append(text);
  }

 private:
  std::mutex mutex_;
  platform::AppendFile file_;
};

class StderrSink final : public Sink {
 public:
  void write(const Record& record) override {
    const std::string text = format_record(record, "\n");
    std::lock_guard lock(mutex_);
    platform::write_standard_error(text);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Sink> open_file_sink(const std::string& path) {
  return std::make_unique<FileSink>(path);
}

std::unique_ptr<Sink> make_stderr_sink() { return std::make_unique<StderrSink>(); }

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "DEBUG";
    case Level::info:
      return "INFO";
    case Level::warning:
      return "WARNING";
    case Level::error:
      return "ERROR";
  }
  // Reached only for a value outside the four enumerators.
  return "INFO";
}

std::string format_record(const Record& record, std::string_view line_break) {
  const platform::LocalTime& t = record.time;
  std::string line;
  line.reserve(32 + record.message.size());
  line += std::to_string(t.year);
  line += '-';
  append_two_digits(line, t.month);
  line += '-';
  append_two_digits(line, t.day);
  line += ' ';
  append_two_digits(line, t.hour);
  line += ':';
  append_two_digits(line, t.minute);
  line += ':';
  append_two_digits(line, t.second);
  line += ',';
  // Milliseconds as three digits, the hundreds first and then the last two: 41 gives "0" and "41",
  // so ",041".
  line += static_cast<char>('0' + t.millisecond / 100 % 10);
  append_two_digits(line, t.millisecond % 100);
  line += " - ";
  line += level_name(record.level);
  line += " - ";
  // A path or a failure's text can hold a line break or a bidirectional control: written as
  // they stand they could start a line that looks like a record of its own, or show a name
  // other than the real one. Marked, every record is exactly its own lines.
  line += larkvane::visible_text(record.message);
  line.append(line_break);
  for (const std::string& detail : record.details) {
    line += larkvane::visible_text(detail);
    line.append(line_break);
  }
  return line;
}

std::string log_file_path() {
  const std::string name = std::string(utils::APP_NAME) + "_Uninstaller.log";
  const auto temp = platform::get_env("TEMP");
  // Without TEMP the bare name is a relative path, resolved against the process's working folder.
  if (!temp || temp->empty()) return name;
  std::string path = *temp;
  path += platform::SEPARATOR;
  path += name;
  return path;
}

void configure_at_load(StandardErrorSink standard_error) {
  (void)utils::APP_METADATA();
  const std::string path = log_file_path();
  // Clearing first means that a repeated configuration does not leave two file or two
  // standard-error sinks.
  clear_sinks();
  logger().file_unavailable = false;
  bool file_open = false;
  try {
    add_sink(open_file_sink(path));
    file_open = true;
  } catch (const std::exception& failure) {
    logger().file_unavailable = true;
    // Printed directly because no sink is registered yet to carry it.
    std::fprintf(stderr, "Log file %s cannot be opened (%s); logging to standard error only.\n",
                 path.c_str(), failure.what());
  }
  // When the file fails, the standard-error sink is added whatever was asked, so records still
  // have somewhere to go.
  if (standard_error == StandardErrorSink::always || !file_open) add_sink(make_stderr_sink());
  info("=== Лог деинсталлятора " + std::string(utils::APP_NAME) + " ===");
  info("Лог-файл: " + path);
}

bool file_unavailable() { return logger().file_unavailable; }

void add_sink(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(logger().mutex);
  logger().sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(logger().mutex);
  auto& sinks = logger().sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void clear_sinks() {
  std::lock_guard lock(logger().mutex);
  logger().sinks.clear();
}

void write(Level level, std::string_view message, std::vector<std::string> details) {
  Record record;
  try {
    // If the clock throws, the record keeps the default-constructed time.
    record.time = platform::services().local_time_now();
  } catch (...) {
    // A clock that cannot be read still leaves a record worth writing.
  }
  record.level = level;
  record.message = std::string(message);
  record.details = std::move(details);
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    std::lock_guard lock(logger().mutex);
    // The shared_ptr copies keep each sink alive for this record, even if remove_sink drops it
    // meanwhile.
    sinks = logger().sinks;
  }
  for (const auto& sink : sinks) {
    try {
      sink->write(record);
    } catch (...) {
      // A record that one sink cannot take is lost for that sink alone.
    }
  }
}

void set_exit_warning(std::string message) {
  // A static initialised once, so atexit is registered on the first call only, however many times
  // the warning is set.
  static const bool at_exit = (std::atexit(write_exit_warning), true);
  (void)at_exit;
  std::lock_guard lock(logger().mutex);
  logger().exit_warning = std::move(message);
}

void clear_exit_warning() {
  std::lock_guard lock(logger().mutex);
  logger().exit_warning.clear();
  logger().exit_warning_written = false;
}

void write_exit_warning() {
  std::string message;
  {
    std::lock_guard lock(logger().mutex);
    // The written flag stays set until clear_exit_warning, so a second call, whether from a front
    // end or from atexit, writes nothing.
    if (logger().exit_warning_written || logger().exit_warning.empty()) return;
    logger().exit_warning_written = true;
    message = std::move(logger().exit_warning);
    logger().exit_warning.clear();
  }
  // Written after the lock is released, because write takes the same non-recursive mutex and
  // calling it here with the lock held would deadlock.
  warning(message);
}

void debug(std::string_view message) { write(Level::debug, message); }
void info(std::string_view message) { write(Level::info, message); }
void warning(std::string_view message) { write(Level::warning, message); }

// The failure becomes three indented detail lines beneath the ERROR line.
void error(std::string_view message, const FailureDetails& failure) {
  write(Level::error, message,
        {"  where: " + failure.where, "  kind: " + failure.kind, "  text: " + failure.text});
}

}  // namespace logging
