// A path as the person who confirms it must see it: every character that would hide or reorder
// part of it shown as a mark in bold ("<U+202E>"), and a chance to break the line after every
// separator and, inside a name too long for a line, between its letters, so that no path is
// ever cut off or pushes its neighbours aside.
#pragma once

#include <QLabel>
#include <QString>

namespace larkvane {

struct ShownText {
  QString text;
  Qt::TextFormat format = Qt::PlainText;  // rich only when a mark needs its own style
};

// `lead` as it stands (its line breaks kept), then `path`.
ShownText text_with_path(const QString& lead, const QString& path);

// The text without the break chances that `text_with_path` added: what the person reads.
QString read_text(const QString& shown);

// What the person reads, markup and break chances taken out: for a screen reader.
QString plain_text(const ShownText& shown);

}  // namespace larkvane
