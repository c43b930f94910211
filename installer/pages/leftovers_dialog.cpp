/*
 * Builds the details dialog entirely in its constructor: a count line, the read-only list from
 * list_text, the selectable log path, and two buttons. list_text is static, so the list wording
 * can be produced without a dialog. Only the log path is kept past construction, for the open-log
 * button; the leftovers themselves live on only as the text already placed in the widgets.
 */
#include "installer/pages/leftovers_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "installer/pages/page_text.h"

namespace larkvane {
namespace {

// The text is taken by value, so replace edits this copy, and every "{n}" in it is replaced.
QString with_count(QString text, std::size_t count) {
  return text.replace(QStringLiteral("{n}"), QString::number(count));
}

}  // namespace

LeftoversDialog::LeftoversDialog(const Localization& loc, const Leftovers& leftovers,
                                 const QString& log_path, QWidget* parent)
    : QDialog(parent), log_path_(log_path) {
  setObjectName("leftoversDialog");
  setWindowTitle(text_of(loc, "leftovers_title"));
  setFixedSize(520, 360);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);

  // Uses the same key and placeholder as the complete page's count line, so both show the same
  // total.
  auto* count = new QLabel(with_count(text_of(loc, "leftovers_text"), leftovers.total()));
  count->setObjectName("leftoversLabel");
  layout->addWidget(count);

  items_view = new QPlainTextEdit(list_text(loc, leftovers));
  items_view->setObjectName("leftoversList");
  items_view->setReadOnly(true);
  // Long paths wrap where they must, so the list never needs a sideways scroll.
  items_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->addWidget(items_view, 1);

  log_label = new QLabel(text_of(loc, "log_path") + ' ' + log_path_);
  log_label->setObjectName("logPathLabel");
  log_label->setWordWrap(true);
  log_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(log_label);

  auto* buttons = new QHBoxLayout;
  open_log_btn = new QPushButton(text_of(loc, "btn_open_log"));
  open_log_btn->setObjectName("openLogButton");
  connect(open_log_btn, &QPushButton::clicked, this, &LeftoversDialog::_open_log);
  close_btn = new QPushButton(text_of(loc, "btn_close"));
  close_btn->setObjectName("closeDetailsButton");
  close_btn->setDefault(true);
  // accept ends the dialog; when its owner has set delete-on-close, this also frees it.
  connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(open_log_btn);
  buttons->addStretch();
  buttons->addWidget(close_btn);
  layout->addLayout(buttons);
}

QString LeftoversDialog::list_text(const Localization& loc, const Leftovers& leftovers) {
  // Built once and appended only to items whose contents are unknown, after the path and before
  // its reason.
  const QString unknown = " (" + text_of(loc, "leftovers_unknown") + ")";
  QStringList lines;
  for (const Leftover& leftover : leftovers.items()) {
    lines << QString::fromStdString(leftover.item) + (leftover.unknown_contents ? unknown : "") +
                 ": " + QString::fromStdString(leftover.reason);
  }
  // The total can exceed the items kept. For example, a total of 130 with 100 items kept adds one
  // line that says 30 more.
  if (leftovers.total() > leftovers.items().size()) {
    lines << with_count(text_of(loc, "leftovers_more"),
                        leftovers.total() - leftovers.items().size());
  }
  // An empty line between items: a long path wraps, and the items must still read apart.
  return lines.join(QStringLiteral("\n\n"));
}

// The result of openUrl is ignored, so a missing log or a missing handler shows no message.
void LeftoversDialog::_open_log() { QDesktopServices::openUrl(QUrl::fromLocalFile(log_path_)); }

}  // namespace larkvane
