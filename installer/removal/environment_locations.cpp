#include "installer/removal/environment_locations.h"

#include "installer/log.h"
#include "installer/windows_platform.h"

namespace larkvane {

std::optional<std::string> location_base(const char* variable, std::string_view skipped) {
  auto value = platform::get_env(variable);
  if (value && !value->empty()) return value;
  logging::warning("Переменная окружения " + std::string(variable) +
                   " не задана, пропущено: " + std::string(skipped));
  return std::nullopt;
}

}  // namespace larkvane
