// The first page: what will be removed, where, and whether settings go too.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "installer/localization.h"

namespace larkvane {

class FluentCheckBox;

class WelcomePage : public QWidget {
  Q_OBJECT

 public:
  WelcomePage(const Localization& loc, const QString& install_path, QWidget* parent = nullptr);

  // The remove-settings flag: true while the box is ticked.
  bool get_remove_settings() const;

  const Localization& loc;
  const QString install_path;
  QLabel* title_label = nullptr;
  QLabel* desc_label = nullptr;
  QLabel* item_files = nullptr;
  QLabel* item_shortcuts = nullptr;
  QLabel* item_registry = nullptr;
  QLabel* path_label = nullptr;
  QLabel* log_notice = nullptr;  // only when the log file could not be opened
  FluentCheckBox* settings_check = nullptr;

 private:
  void _setup_ui();
  QWidget* _make_path_area();
};

}  // namespace larkvane
