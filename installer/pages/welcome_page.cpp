#include "installer/pages/welcome_page.h"

#include <QFrame>
#include <QVBoxLayout>

#include "installer/look/fluent_check_box.h"
#include "installer/pages/page_text.h"

namespace larkvane {

WelcomePage::WelcomePage(const Localization& loc_, const QString& install_path_, QWidget* parent)
    : QWidget(parent), loc(loc_), install_path(install_path_) {
  _setup_ui();
}

bool WelcomePage::get_remove_settings() const { return settings_check->isChecked(); }

void WelcomePage::_setup_ui() {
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
  auto* items_layout = new QVBoxLayout(items_frame);
  items_layout->setContentsMargins(20, 15, 20, 15);
  items_layout->setSpacing(8);
  item_files = make_label(loc, "item_files");
  item_shortcuts = make_label(loc, "item_shortcuts");
  item_registry = make_label(loc, "item_registry");
  for (QLabel* item : {item_files, item_shortcuts, item_registry}) items_layout->addWidget(item);
  layout->addWidget(items_frame);
  layout->addSpacing(10);

  path_label = new QLabel(text_of(loc, "install_path") + " " + install_path);
  path_label->setObjectName("pathLabel");
  path_label->setWordWrap(true);
  layout->addWidget(path_label);
  layout->addStretch();

  settings_check = new FluentCheckBox(text_of(loc, "remove_settings"));
  settings_check->setObjectName("settingsCheck");
  settings_check->setChecked(false);
  layout->addWidget(settings_check);
}

}  // namespace larkvane
