// The console program's command line. Only the exact option names are options: a script that
// mistypes one gets a usage error, never a different uninstall.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "installer/localization.h"

namespace larkvane {

struct ConsoleOptions {
  std::optional<std::string> install_path;  // as given, never made absolute
  bool remove_settings = false;
  bool dry_run = false;
  bool json = false;
  bool no_self_delete = false;
  bool quiet = false;
  bool help = false;
};

struct UsageError {
  std::string message;  // in the user's language, naming the argument at fault
};

// The options of `arguments` (the program's own name left out). "--install-path PATH" and
// "--install-path=PATH" both give the path; a flag may be repeated; anything else is a usage
// error: an unknown option, a value that is missing or empty, a second install path, or a
// plain argument. Never throws but for lack of memory.
std::variant<ConsoleOptions, UsageError> parse_console_options(
    const std::vector<std::string>& arguments, const Localization& loc);

// The usage line and one line per option, each ending in a line break.
std::string console_help_text(const Localization& loc);

// `text` with each "{name}" of `values` replaced by its value.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace larkvane
