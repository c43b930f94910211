// The list of what an uninstall could not remove, opened from the complete page: read-only,
// selectable text, and the log's full path with a button that opens the log.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "installer/localization.h"
#include "installer/removal/leftovers.h"

namespace larkvane {

class LeftoversDialog : public QDialog {
  Q_OBJECT

 public:
  LeftoversDialog(const Localization& loc, const Leftovers& leftovers, const QString& log_path,
                  QWidget* parent = nullptr);

  // The items as the dialog lists them, an empty line apart: "path: reason", at most
  // `Leftovers::KEPT` of them, and a last line with how many more when there were more.
  static QString list_text(const Localization& loc, const Leftovers& leftovers);

  QPlainTextEdit* items_view = nullptr;
  QLabel* log_label = nullptr;
  QPushButton* open_log_btn = nullptr;
  QPushButton* close_btn = nullptr;

 private:
  void _open_log();

  QString log_path_;
};

}  // namespace larkvane
