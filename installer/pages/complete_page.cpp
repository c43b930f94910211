/*
 * Builds the final page once at construction; show_leftovers later fills the count line and shows
 * it with the details button. That button opens one LeftoversDialog built from the leftovers and
 * log path stored at that moment. The page holds the dialog through a QPointer, and the dialog
 * deletes itself when closed, so the pointer returns to null and the next click builds a fresh
 * one.
 */
#include "installer/pages/complete_page.h"

#include <QVBoxLayout>

#include "installer/pages/leftovers_dialog.h"
#include "installer/pages/page_text.h"

namespace larkvane {

CompletePage::CompletePage(const Localization& loc_, QWidget* parent) : QWidget(parent), loc(loc_) {
  _setup_ui();
}

void CompletePage::_setup_ui() {
  setObjectName("completePage");
  setAccessibleName(text_of(loc, "complete_title"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->setSpacing(15);

  title_label = make_label(loc, "complete_title", "titleLabel");
  layout->addWidget(title_label);
  layout->addSpacing(20);

  desc_label = make_label(loc, "complete_desc", "subtitleLabel");
  desc_label->setWordWrap(true);
  layout->addWidget(desc_label);

  // Hidden, and so taking no room, unless the uninstall left something behind.
  leftovers_label = new QLabel;
  leftovers_label->setObjectName("leftoversLabel");
  leftovers_label->setWordWrap(true);
  leftovers_label->hide();
  layout->addWidget(leftovers_label);
  details_btn = new QPushButton(text_of(loc, "btn_details"));
  details_btn->setObjectName("detailsButton");
  details_btn->setFlat(true);
  details_btn->setCursor(Qt::PointingHandCursor);
  details_btn->hide();
  connect(details_btn, &QPushButton::clicked, this, &CompletePage::_show_details);
  layout->addWidget(details_btn, 0, Qt::AlignLeft);
  // This stretch and the one after the icon split the free space, so the check mark sits midway
  // between the details button and the bottom.
  layout->addStretch();

  auto* success_icon = new QLabel(QString::fromUtf8("\u2713"));
  success_icon->setObjectName("successIcon");
  success_icon->setAccessibleName(text_of(loc, "a11y_success"));
  success_icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(success_icon);
  layout->addStretch();
}

void CompletePage::show_leftovers(const Leftovers& leftovers, const QString& log_path) {
  leftovers_ = leftovers;
  log_path_ = log_path;
  QString text = text_of(loc, "leftovers_text");
  // Every "{n}" in the text becomes total(): with seven leftovers it reads 7. The text is set even
  // when there are none, but the label then stays hidden.
  leftovers_label->setText(text.replace(QStringLiteral("{n}"), QString::number(leftovers.total())));
  // Visibility follows empty(), not the total, and the button below follows the same test, so the
  // two always show or hide together.
  leftovers_label->setVisible(!leftovers.empty());
  details_btn->setVisible(!leftovers.empty());
}

// Null once the dialog has closed and deleted itself, as well as before the first click.
LeftoversDialog* CompletePage::details_dialog() const { return details_dialog_.data(); }

void CompletePage::_show_details() {
  // A dialog is built only when none exists. A click while one is open reopens the same dialog,
  // which still shows the leftovers stored when it was built.
  if (details_dialog_ == nullptr) {
    details_dialog_ = new LeftoversDialog(loc, leftovers_, log_path_, this);
    // Closing the dialog deletes it and the QPointer drops to null, so a later show_leftovers
    // followed by a click lists the new leftovers.
    details_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // open() shows the dialog window-modal and returns at once, so this slot does not block.
  details_dialog_->open();
}

}  // namespace larkvane
