/*
 * Lays out the progress page once at construction. After that, set_progress is its only update: it
 * puts the value on the bar and the message on the status line.
 */
#include "installer/pages/progress_page.h"

#include <QVBoxLayout>

#include "installer/pages/page_text.h"

namespace larkvane {

ProgressPage::ProgressPage(const Localization& loc_, QWidget* parent) : QWidget(parent), loc(loc_) {
  _setup_ui();
}

// The value should lie within 0 to 100, the range set in _setup_ui; QProgressBar leaves its value
// unchanged for a value outside it.
void ProgressPage::set_progress(int value, const QString& message) {
  progress_bar->setValue(value);
  status_label->setText(message);
}

void ProgressPage::_setup_ui() {
  setObjectName("progressPage");
  setAccessibleName(text_of(loc, "progress_title"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->setSpacing(20);

  title_label = make_label(loc, "progress_title", "titleLabel");
  layout->addWidget(title_label);
  // This stretch and the one at the end split the free space, so the status line and the bar sit
  // together in the middle of the page.
  layout->addStretch();

  status_label = new QLabel;
  status_label->setAlignment(Qt::AlignCenter);
  status_label->setObjectName("statusLabel");
  layout->addWidget(status_label);

  progress_bar = new QProgressBar;
  progress_bar->setObjectName("progressBar");
  progress_bar->setAccessibleName(text_of(loc, "a11y_progress"));
  progress_bar->setRange(0, 100);
  progress_bar->setValue(0);
  // The percentage text is hidden; the bar is only six pixels high, and the status label carries
  // the words.
  progress_bar->setTextVisible(false);
  progress_bar->setFixedHeight(6);
  layout->addWidget(progress_bar);
  layout->addStretch();
}

}  // namespace larkvane
