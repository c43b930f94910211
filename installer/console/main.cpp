// Entry point of larkvane-uninstall. The log opens and writes its banner before main runs, as
// the window's does; its records go to the file alone, so that standard error carries only the
// progress lines.
#include <exception>

#include "installer/console/console_program.h"
#include "installer/exit_codes.h"
#include "installer/log.h"
#include "installer/windows_platform.h"

namespace {

const bool log_ready = [] {
  logging::configure_at_load(logging::StandardErrorSink::without_file_only);
  return true;
}();

}  // namespace

int main(int argc, char* argv[]) {
  (void)log_ready;
  std::vector<std::string> arguments;
  try {
    arguments = platform::program_arguments(argc, argv);
  } catch (const std::exception& failure) {
    platform::write_standard_error(std::string(failure.what()) + "\n");
    return larkvane::EXIT_USAGE;
  }
  return larkvane::run_console_program(
      arguments, {[](std::string_view text) { platform::write_standard_output(text); },
                  [](std::string_view text) { platform::write_standard_error(text); }});
}
