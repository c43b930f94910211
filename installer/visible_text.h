// Text as a reader must see it. A character that is invisible, or that changes how the
// characters around it are shown or where a line ends (controls, line breaks, bidirectional and
// other format characters), is written as a mark "<U+202E>"; a byte that is not UTF-8 as
// "<0xFF>". Windows names cannot hold "<" or ">", so a mark is never part of a real path.
// Letters of every script, combining marks included, stay as they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace larkvane {

// True for a code point that is shown as a mark.
bool needs_mark(char32_t code_point);

// Calls `piece` with the text in order: runs that stand as they are (`is_mark` false) and each
// mark on its own (`is_mark` true).
void for_each_visible_piece(std::string_view utf8,
                            const std::function<void(std::string_view piece, bool is_mark)>& piece);

// The whole text with its marks.
std::string visible_text(std::string_view utf8);

}  // namespace larkvane
