// The "*" pattern matcher against a plain dynamic-programming matcher over the pattern.
// Input: the pattern, a NUL byte, the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "installer/windows_platform.h"

namespace {

char folded(char c) {
  if (platform::NAMES_IGNORE_CASE && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// matches[j]: the pattern's first i characters match the name's first j characters.
bool reference_matches(std::string_view pattern, std::string_view name) {
  std::vector<char> matches(name.size() + 1, 0), next(name.size() + 1, 0);
  matches[0] = 1;
  for (const char p : pattern) {
    next.assign(name.size() + 1, 0);
    if (p == '*') {
      char reached = 0;
      for (std::size_t j = 0; j <= name.size(); ++j) {
        reached = static_cast<char>(reached | matches[j]);
        next[j] = reached;
      }
    } else {
      for (std::size_t j = 1; j <= name.size(); ++j) {
        next[j] = static_cast<char>(matches[j - 1] && folded(p) == folded(name[j - 1]));
      }
    }
    matches.swap(next);
  }
  return matches[name.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;  // the reference is quadratic
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view name = split == std::string_view::npos ? "" : input.substr(split + 1);
  if (platform::name_matches(pattern, name) != reference_matches(pattern, name)) std::abort();
  // A name without "*" is a pattern that matches itself and nothing longer.
  if (name.find('*') == std::string_view::npos) {
    if (!platform::name_matches(name, name)) std::abort();
  }
  return 0;
}
