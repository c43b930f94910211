/*
 * Turns console arguments into ConsoleOptions, or into a UsageError whose text is a localized
 * message filled through fill. Each argument must be one of the flags, the install path as
 * "--install-path VALUE" or "--install-path=VALUE", or parsing stops with an error. The path may
 * appear once and must not be empty.
 */
#include "installer/console/console_options.h"

#include <string_view>

namespace larkvane {
namespace {

constexpr std::string_view PATH_OPTION = "--install-path";

UsageError usage_error(const Localization& loc, const char* key, const std::string& argument = {}) {
  return {fill(loc.tr(key), {{"arg", argument}})};
}

// The flag an argument names, or nullptr when it names none.
bool* flag_named(std::string_view argument, ConsoleOptions& options) {
  // Pointers into the caller's options, so a match sets that flag; repeating a flag leaves it
  // true.
  const std::pair<std::string_view, bool*> flags[] = {
      {"--remove-settings", &options.remove_settings},
      {"--dry-run", &options.dry_run},
      {"--json", &options.json},
      {"--no-self-delete", &options.no_self_delete},
      {"--quiet", &options.quiet},
      {"--help", &options.help},
  };
  for (const auto& [name, flag] : flags) {
    if (argument == name) return flag;
  }
  return nullptr;
}

}  // namespace

std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string marker = "{" + name + "}";
    // The search resumes past the inserted value, so a value containing its own marker is not
    // replaced again.
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
      text.replace(at, marker.size(), value);
    }
  }
  return text;
}

std::variant<ConsoleOptions, UsageError> parse_console_options(
    const std::vector<std::string>& arguments, const Localization& loc) {
  ConsoleOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (bool* flag = flag_named(argument, options)) {
      *flag = true;
      continue;
    }
    std::optional<std::string> path;
    if (argument == PATH_OPTION) {
      // An option in the value's place means the value was left out, not that the path is
      // "--json".
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
        return usage_error(loc, "cli_missing_value", std::string(PATH_OPTION));
      }
      path = arguments[++i];
    } else if (argument.rfind(std::string(PATH_OPTION) + "=", 0) == 0) {
      path = argument.substr(PATH_OPTION.size() + 1);
    } else if (argument.rfind("-", 0) == 0) {
      return usage_error(loc, "cli_unknown_option", argument);
    } else {
      return usage_error(loc, "cli_unexpected_argument", argument);
    }
    // A second path is refused before its emptiness is checked.
    if (options.install_path) return usage_error(loc, "cli_repeated_path");
    if (path->empty()) return usage_error(loc, "cli_empty_path");
    options.install_path = std::move(path);
  }
  return options;
}

std::string console_help_text(const Localization& loc) {
  return loc.tr("cli_usage") + "\n" + loc.tr("cli_options") + "\n";
}

}  // namespace larkvane
