/*
 * Gives a removal stage the folder an environment variable names, or nothing and a logged warning
 * when the variable is unset, empty or not absolute.
 */
#include "installer/removal/environment_locations.h"

#include "installer/log.h"
#include "installer/windows_platform.h"

namespace larkvane {

std::optional<std::string> location_base(const char* variable, std::string_view skipped) {
  auto value = platform::get_env(variable);
  // Only a set, non-empty, absolute value comes back; the warnings differ only in quoting a
  // relative value.
  if (value && !value->empty() && platform::is_absolute(*value)) return value;
  if (value && !value->empty()) {
    logging::warning("Переменная окружения " + std::string(variable) +
                     " не является полным путём (" + *value +
                     "), пропущено: " + std::string(skipped));
    return std::nullopt;
  }
  logging::warning("Переменная окружения " + std::string(variable) +
                   " не задана, пропущено: " + std::string(skipped));
  return std::nullopt;
}

}  // namespace larkvane
