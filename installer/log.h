// The process-wide log: levels DEBUG to ERROR, a file sink that hands every record to the
// operating system at once, and the standard error stream. Writing never reports a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/windows_platform.h"

namespace logging {

enum class Level { debug, info, warning, error };

std::string_view level_name(Level level);

// Where a failure arose, its kind and its text: the lines that follow an ERROR record.
struct FailureDetails {
  std::string where;
  std::string kind;
  std::string text;
};

struct Record {
  platform::LocalTime time;
  Level level = Level::info;
  std::string message;
  std::vector<std::string> details;  // detail lines after the first line
};

// "2025-03-07 09:05:02,041 - INFO - message" and one line per detail, each ended by
// `line_break`. Controls (line breaks among them) and format characters in the message and the
// details are written as marks ("<U+000A>", see visible_text.h), so a record never holds a line
// it did not mean to.
std::string format_record(const Record& record, std::string_view line_break);

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes one whole record; never throws.
  virtual void write(const Record& record) = 0;
};

// Opens `path` for appending (created if missing); on Windows others may read and write it but
// not delete it. Throws PlatformError when it cannot be opened.
std::unique_ptr<Sink> open_file_sink(const std::string& path);
// The standard error stream; harmless where the process has none.
std::unique_ptr<Sink> make_stderr_sink();

// The log file's path: the folder named by TEMP and the file name, or the bare name when TEMP
// is unset or empty.
std::string log_file_path();

// Whether records also go to the standard error stream: always (the window), or only when the
// file cannot be opened (the console program, whose standard error carries its progress lines).
enum class StandardErrorSink { always, without_file_only };

// Configures the logger with the file sink (when it opens) and the standard error sink, then
// writes the two banner records. If the file cannot be opened the program runs on without it
// and says so on standard error.
void configure_at_load(StandardErrorSink standard_error = StandardErrorSink::always);
// True when the last `configure_at_load` could not open the log file: a program without a
// console then has to say so itself, since standard error reaches nobody.
bool file_unavailable();

void add_sink(std::shared_ptr<Sink> sink);
void remove_sink(const std::shared_ptr<Sink>& sink);
// Drops every sink (tests that configure their own).
void clear_sinks();

// The WARNING that says work was cut short, should the process end while it stands: set (and
// replaced) as the work goes on, withdrawn when it is done. It is written at most once until it
// is withdrawn: by `write_exit_warning`, which a front end calls when it learns that the process is
// about to end (the session ends), or at the process's orderly exit (`exit` called by a library
// whose display went away, for instance).
void set_exit_warning(std::string message);
void clear_exit_warning();
void write_exit_warning();

void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message, const FailureDetails& failure);
void write(Level level, std::string_view message, std::vector<std::string> details = {});

}  // namespace logging
