// The console program `larkvane-uninstall`: the window's uninstall for scripts and deployment
// tools, with a dry run, a JSON report and the shared exit codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace larkvane {

struct ConsoleStreams {
  std::function<void(std::string_view)> out;  // the report
  std::function<void(std::string_view)> err;  // progress lines and usage errors
};

// Parses `arguments` (the program's own name left out), runs the uninstall or the dry run, and
// writes the report. Returns the process exit code. Never throws but for lack of memory.
int run_console_program(const std::vector<std::string>& arguments, const ConsoleStreams& streams);

}  // namespace larkvane
