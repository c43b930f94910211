#include "installer/visible_text.h"

#include <array>
#include <cstdio>

namespace larkvane {
namespace {

struct Range {
  char32_t first, last;
};

// Every control, line or paragraph separator and format character (general categories Cc, Zl,
// Zp, Cf of Unicode 15). Fonts draw most of them as nothing, and the bidirectional ones reorder
// what follows them: "evil\u202Eexe.txt" reads "eviltxt.exe".
constexpr std::array<Range, 23> MARKED = {{
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

// The length of the UTF-8 sequence at the start of `text` and its code point; 0 when the bytes
// there are not UTF-8 (overlong forms and surrogates included).
std::size_t decode(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

std::string mark_of_code_point(char32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(code_point));
  return buffer;
}

std::string mark_of_byte(unsigned char value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "<0x%02X>", value);
  return buffer;
}

}  // namespace

bool needs_mark(char32_t code_point) {
  for (const Range& range : MARKED) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

void for_each_visible_piece(std::string_view utf8,
                            const std::function<void(std::string_view, bool)>& piece) {
  std::size_t run_start = 0, at = 0;
  const auto flush_run = [&] {
    if (at > run_start) piece(utf8.substr(run_start, at - run_start), false);
  };
  while (at < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    if (lead >= 0x20 && lead < 0x7F) {
      ++at;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = decode(utf8.substr(at), code_point);
    if (length != 0 && !needs_mark(code_point)) {
      at += length;
      continue;
    }
    flush_run();
    piece(length == 0 ? mark_of_byte(lead) : mark_of_code_point(code_point), true);
    at += length == 0 ? 1 : length;
    run_start = at;
  }
  flush_run();
}

std::string visible_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for_each_visible_piece(utf8, [&](std::string_view piece, bool) { out.append(piece); });
  return out;
}

}  // namespace larkvane
