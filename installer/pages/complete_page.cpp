#include "installer/pages/complete_page.h"

#include <QVBoxLayout>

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
  layout->addStretch();

  auto* success_icon = new QLabel(QString::fromUtf8("\u2713"));
  success_icon->setObjectName("successIcon");
  success_icon->setAccessibleName(text_of(loc, "a11y_success"));
  success_icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(success_icon);
  layout->addStretch();
}

}  // namespace larkvane
