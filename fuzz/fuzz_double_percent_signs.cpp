// The batch file's path insertion: every "%" doubled and nothing else changed, so the command
// interpreter reads the path back unchanged; and a path that can be quoted lands whole in its
// line of the eleven-line script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "installer/finishing/self_delete_script.h"

namespace {

// What the command interpreter makes of the text inside a batch file: "%%" is one "%". A "%"
// with no partner would start a variable reference and is not undone.
std::optional<std::string> undoubled(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 1 >= text.size() || text[i + 1] != '%') return std::nullopt;
      ++i;
    }
    out += text[i];
  }
  return out;
}

std::string without_percent(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != '%') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string doubled = larkvane::finishing::double_percent_signs(path);
  const auto back = undoubled(doubled);
  if (!back || *back != path) std::abort();
  if (without_percent(doubled) != without_percent(path)) std::abort();

  if (larkvane::finishing::quotable_in_script(path)) {
    const std::string script = larkvane::finishing::batch_script_text(path, path, path);
    const std::string removal = "rd /s /q \"" + doubled + "\" 2>nul\r\n";
    const std::string launcher = "del /q \"" + doubled + "\" 2>nul\r\n";
    if (script.find(removal) == std::string::npos) std::abort();
    if (script.find(launcher) == std::string::npos) std::abort();
    std::size_t breaks = 0, lone_line_feeds = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
      if (script[i] != '\n') continue;
      (i > 0 && script[i - 1] == '\r') ? ++breaks : ++lone_line_feeds;
    }
    if (breaks != 20 || lone_line_feeds != 0) std::abort();
  } else {
    bool refused = false;
    try {
      (void)larkvane::finishing::batch_script_text(path, "x", "x");
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    if (!refused) std::abort();
  }
  return 0;
}
