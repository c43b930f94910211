// The Windows build number parser against std::from_chars over the whole text: a decimal whole
// number that fits an int gives its value, anything else 0.
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/windows_theme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int expected = 0;
  bool digits_only = !text.empty();
  for (const char c : text) digits_only = digits_only && c >= '0' && c <= '9';
  if (digits_only) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) expected = value;
  }
  // A second, independent reading: digit by digit, 0 past INT_MAX.
  long long slow = 0;
  for (const char c : text) {
    if (!digits_only) break;
    slow = slow * 10 + (c - '0');
    if (slow > INT_MAX) {
      slow = 0;
      break;
    }
  }
  if (digits_only && slow != expected) std::abort();
  if (larkvane::parse_build_number(text) != expected) std::abort();
  return 0;
}
