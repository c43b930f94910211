// The install-folder guard's lexical normalisation, in both path styles: the result holds no
// "." or ".." and no empty name, reads back as itself, and no number of ".." takes it above its
// root. Input: one byte choosing the style, then the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/removal/install_path_guard.h"

namespace {

using larkvane::LexicalPath;
using larkvane::PathStyle;

bool same(const LexicalPath& a, const LexicalPath& b) {
  return a.root == b.root && a.names == b.names;
}

bool is_unc_word(std::string_view text) {
  return text.size() == 3 && (text[0] | 0x20) == 'u' && (text[1] | 0x20) == 'n' &&
         (text[2] | 0x20) == 'c';
}

// The normal form as text. A share named "UNC" on the server "." or "?" reads like the device
// form "\\.\UNC\"; written with the long UNC prefix it reads back as the share it is.
std::string rendered(const LexicalPath& path, char separator) {
  std::string text = path.root;
  if (text.size() == 7 && text[0] == '\\' && text[1] == '\\' &&
      (text[2] == '.' || text[2] == '?') && text[3] == '\\' &&
      is_unc_word(std::string_view(text).substr(4))) {
    text = "\\\\?\\UNC\\" + text.substr(2);
  }
  for (const std::string& name : path.names) {
    if (!text.empty() && text.back() != '\\' && text.back() != '/') text += separator;
    text += name;
  }
  return text;
}

void check(std::string_view path, PathStyle style) {
  const char separator = style == PathStyle::windows ? '\\' : '/';
  const auto lexical = larkvane::lexical_path(path, style);
  if (!lexical) return;
  for (const std::string& name : lexical->names) {
    if (name.empty() || name == "." || name == "..") std::abort();
    if (name.find_first_of("/\\") != std::string::npos) std::abort();
    // Windows drops a name's trailing dots and blanks; a kept one would name another folder.
    if (style == PathStyle::windows && (name.back() == '.' || name.back() == ' ')) std::abort();
  }

  // Idempotent: the normal form reads back as itself.
  const auto again = larkvane::lexical_path(rendered(*lexical, separator), style);
  if (!again || !same(*again, *lexical)) std::abort();

  // Never above its root: one ".." drops exactly the last name, and any number of them stop
  // at the root.
  std::string up(path);
  up += separator;
  up += "..";
  const auto parent = larkvane::lexical_path(up, style);
  if (!parent) std::abort();
  if (!lexical->names.empty()) {
    LexicalPath expected = *lexical;
    expected.names.pop_back();
    if (!same(*parent, expected)) std::abort();
    for (std::size_t i = 0; i <= lexical->names.size(); ++i) {
      up += separator;
      up += "..";
    }
    const auto top = larkvane::lexical_path(up, style);
    if (!top || top->root != lexical->root || !top->names.empty()) std::abort();
  } else if (!parent->names.empty()) {
    std::abort();
  }

  // The guard agrees: a path whose names all went is a root and is refused.
  if (lexical->names.empty() && !larkvane::install_path_refusal(path, {}, style)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
  check(path, (data[0] & 1) != 0 ? PathStyle::windows : PathStyle::posix);
  return 0;
}
