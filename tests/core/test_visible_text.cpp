/*
 * Checks that visible_text passes letters of any script through unchanged. It replaces each code
 * point that can hide or reorder text with a <U+XXXX> mark, and each byte that is not part of
 * valid UTF-8 with its own <0xNN> mark. It also checks that for_each_visible_piece delivers the
 * same result as a run of text pieces and mark pieces.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "installer/visible_text.h"

using larkvane::for_each_visible_piece;
using larkvane::visible_text;

TEST(VisibleText, MarksWhatHidesOrReordersAndKeepsEveryScript) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Larkvane", "C:\\Program Files\\Larkvane"},
      {"C:\\Users\\Иван\\Программы", "C:\\Users\\Иван\\Программы"},
      {"D:\\用户\\ラークベイン\\음성", "D:\\用户\\ラークベイン\\음성"},
      {"Cafe\xCC\x81 \xD9\x85\xD8\xAB\xD8\xA7\xD9\x84 \xF0\x9F\x8E\xA4",
       "Cafe\xCC\x81 \xD9\x85\xD8\xAB\xD8\xA7\xD9\x84 \xF0\x9F\x8E\xA4"},
      {"evil\xE2\x80\xAE"
       "exe.txt",
       "evil<U+202E>exe.txt"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "<U+202A><U+202B><U+202C><U+202D>"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "<U+2066><U+2067><U+2068><U+2069>"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "<U+200E><U+200F><U+061C>"},
      {"a\nb\rc\td\x7F"
       "e",
       "a<U+000A>b<U+000D>c<U+0009>d<U+007F>e"},
      {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "<U+0085><U+2028><U+2029>"},
      {"x\xE2\x80\x8By\xEF\xBB\xBFz\xC2\xAD", "x<U+200B>y<U+FEFF>z<U+00AD>"},
      {"tag\xF3\xA0\x81\x81", "tag<U+E0041>"},
      {"bad\xFF\xE2\x80", "bad<0xFF><0xE2><0x80>"},
      {"\xC0\xAF\xED\xA0\x80", "<0xC0><0xAF><0xED><0xA0><0x80>"},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.text;
  // The string is built with an explicit length of 7 so the NUL and the text after it reach
  // visible_text; a plain literal would stop at the NUL.
  EXPECT_EQ(visible_text(std::string("nul\0end", 7)), "nul<U+0000>end");
}

TEST(VisibleText, PiecesSeparateTheMarksFromTheText) {
  std::vector<std::pair<std::string, bool>> pieces;
  // Adjacent marks arrive as separate pieces, one per code point and flagged true, while the text
  // between them arrives flagged false.
  for_each_visible_piece("C:\\evil\xE2\x80\xAE\nexe", [&](std::string_view piece, bool is_mark) {
    pieces.emplace_back(std::string(piece), is_mark);
  });
  const std::vector<std::pair<std::string, bool>> expected = {
      {"C:\\evil", false}, {"<U+202E>", true}, {"<U+000A>", true}, {"exe", false}};
  EXPECT_EQ(pieces, expected);
}
