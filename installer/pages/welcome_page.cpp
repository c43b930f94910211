#include "installer/pages/welcome_page.h"

#include <QFrame>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "installer/log.h"
#include "installer/look/fluent_check_box.h"
#include "installer/pages/page_text.h"
#include "installer/pages/shown_path.h"
#include "installer/visible_text.h"

namespace larkvane {

WelcomePage::WelcomePage(const Localization& loc_, const QString& install_path_, QWidget* parent)
    : QWidget(parent), loc(loc_), install_path(install_path_) {
  _setup_ui();
}

bool WelcomePage::get_remove_settings() const { return settings_check->isChecked(); }

// The path takes the room the page has left and no more: a path longer than that room scrolls
// instead of squeezing the items above it, and a short one sits where it always did.
QWidget* WelcomePage::_make_path_area() {
  auto* lines = new QWidget;
  lines->setObjectName("pathLines");
  auto* lines_layout = new QVBoxLayout(lines);
  lines_layout->setContentsMargins(0, 0, 0, 0);
  lines_layout->setSpacing(4);
  // Standard error reaches nobody from a program without a console: the page says it.
  if (logging::file_unavailable()) {
    log_notice = make_label(loc, "log_unavailable", "logNotice");
    log_notice->setWordWrap(true);
    lines_layout->addWidget(log_notice);
  }
  lines_layout->addWidget(path_label);
  lines_layout->addStretch();

  auto* path_area = new QScrollArea;
  path_area->setObjectName("pathArea");
  path_area->setFrameShape(QFrame::NoFrame);
  path_area->setWidgetResizable(true);
  path_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  path_area->setFocusPolicy(Qt::NoFocus);
  path_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  path_area->setMinimumHeight(0);
  path_area->setWidget(lines);
  return path_area;
}

void WelcomePage::_setup_ui() {
  setObjectName("welcomePage");
  setAccessibleName(text_of(loc, "welcome_title"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->setSpacing(15);

  title_label = make_label(loc, "welcome_title", "titleLabel");
  desc_label = make_label(loc, "welcome_desc", "subtitleLabel");
  desc_label->setWordWrap(true);
  layout->addWidget(title_label);
  layout->addWidget(desc_label);
  layout->addSpacing(10);

  auto* items_frame = new QFrame;
  items_frame->setObjectName("itemsFrame");
  items_frame->setAccessibleName(text_of(loc, "a11y_items"));
  auto* items_layout = new QVBoxLayout(items_frame);
  items_layout->setContentsMargins(20, 15, 20, 15);
  items_layout->setSpacing(8);
  item_files = make_label(loc, "item_files");
  item_shortcuts = make_label(loc, "item_shortcuts");
  item_registry = make_label(loc, "item_registry");
  for (QLabel* item : {item_files, item_shortcuts, item_registry}) {
    // Read without its bullet, which a screen reader would say as a word.
    item->setAccessibleName(item->text().remove(QRegularExpression("^\\x{2022}\\s*")));
    items_layout->addWidget(item);
  }
  layout->addWidget(items_frame);
  layout->addSpacing(10);

  path_label = new QLabel;
  path_label->setObjectName("pathLabel");
  path_label->setWordWrap(true);
  const ShownText shown = text_with_path(text_of(loc, "install_path") + " ", install_path);
  path_label->setTextFormat(shown.format);
  path_label->setText(shown.text);
  // Said with its marks and without the break chances.
  path_label->setAccessibleName(text_of(loc, "install_path") + " " +
                                QString::fromStdString(visible_text(install_path.toStdString())));
  path_label->setAccessibleDescription(text_of(loc, "a11y_path_desc"));
  layout->addWidget(_make_path_area(), 1);

  settings_check = new FluentCheckBox(text_of(loc, "remove_settings"));
  settings_check->setObjectName("settingsCheck");
  settings_check->setChecked(false);
  settings_check->setAccessibleDescription(text_of(loc, "a11y_settings_desc"));
  layout->addWidget(settings_check);
}

}  // namespace larkvane
