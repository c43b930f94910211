// Locations that the removal stages form from environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkvane {

// The variable's value. An unset, empty or relative one gives nothing and a WARNING naming the
// variable and `skipped`, so that no location is ever formed relative to the current folder. Never
// throws but for lack of memory.
std::optional<std::string> location_base(const char* variable, std::string_view skipped);

}  // namespace larkvane
