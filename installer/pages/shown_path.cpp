#include "installer/pages/shown_path.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <string>
#include <vector>

#include "installer/visible_text.h"

namespace larkvane {
namespace {

// A break chance that takes no room; Windows names cannot hold one (a real one in a path is
// shown as its mark), so it never hides part of the path.
constexpr QChar BREAK_CHANCE(0x200B);
// Letters of a name after which a break may come: a line of the welcome page holds about twice
// as many, so a name is cut only when it could not stand on a line of its own.
constexpr int LONG_NAME = 32;
// A mark is eight characters wide.
constexpr int MARK_LENGTH = 8;

struct Piece {
  QString text;
  bool is_mark;
};

std::vector<Piece> pieces_of(const QString& path) {
  std::vector<Piece> pieces;
  for_each_visible_piece(path.toStdString(), [&](std::string_view piece, bool is_mark) {
    pieces.push_back(
        {QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())), is_mark});
  });
  return pieces;
}

QString as_html(const QString& plain) { return plain.toHtmlEscaped(); }

}  // namespace

ShownText text_with_path(const QString& lead, const QString& path) {
  const std::vector<Piece> pieces = pieces_of(path);
  bool any_mark = false;
  for (const Piece& piece : pieces) any_mark = any_mark || piece.is_mark;

  QString shown;
  int run = 0;  // letters since the last break chance
  const auto add = [&](const QString& text, bool is_mark, int length) {
    if (run + length > LONG_NAME && run > 0) {
      shown += BREAK_CHANCE;
      run = 0;
    }
    if (is_mark) {
      shown += "<b>" + as_html(text) + "</b>";
    } else {
      shown += any_mark ? as_html(text) : text;
    }
    run += length;
  };
  for (const Piece& piece : pieces) {
    if (piece.is_mark) {
      add(piece.text, true, MARK_LENGTH);
      continue;
    }
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, piece.text);
    qsizetype start = 0;
    for (qsizetype end = letters.toNextBoundary(); end != -1; end = letters.toNextBoundary()) {
      const QString letter = piece.text.mid(start, end - start);
      add(letter, false, 1);
      if (letter == "\\" || letter == "/") {
        shown += BREAK_CHANCE;
        run = 0;
      }
      start = end;
    }
  }
  if (!any_mark) return {lead + shown, Qt::PlainText};
  // Blanks and line breaks as they stand, as in the plain text.
  return {"<div style=\"white-space:pre-wrap\">" + as_html(lead) + shown + "</div>", Qt::RichText};
}

QString plain_text(const ShownText& shown) {
  if (shown.format == Qt::PlainText) return read_text(shown.text);
  QTextDocument document;
  document.setHtml(shown.text);
  return read_text(document.toPlainText());
}

QString read_text(const QString& shown) {
  QString text = shown;
  text.remove(BREAK_CHANCE);
  return text;
}

}  // namespace larkvane
