// The console program run in-process: its arguments, what it wrote to each stream, its exit code.
#pragma once

#include <string>
#include <vector>

#include "installer/console/console_program.h"

namespace testing_support {

struct ConsoleRun {
  std::string out;
  std::string err;
  int exit_code = -1;

  explicit ConsoleRun(const std::vector<std::string>& arguments) {
    exit_code =
        larkvane::run_console_program(arguments, {[this](std::string_view text) { out += text; },
                                                  [this](std::string_view text) { err += text; }});
  }
};

}  // namespace testing_support
