// The last page: the success message and its mark and, when the uninstall left items behind,
// how many and a button that lists them.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "installer/localization.h"
#include "installer/removal/leftovers.h"

namespace larkvane {

class LeftoversDialog;

class CompletePage : public QWidget {
  Q_OBJECT

 public:
  explicit CompletePage(const Localization& loc, QWidget* parent = nullptr);

  // Shows the count line and the details button for `leftovers`, whose list names `log_path`;
  // with none, hides both and the page is as it always was.
  void show_leftovers(const Leftovers& leftovers, const QString& log_path);
  // The list, opened by the details button; null while closed.
  LeftoversDialog* details_dialog() const;

  const Localization& loc;
  QLabel* title_label = nullptr;
  QLabel* desc_label = nullptr;
  QLabel* leftovers_label = nullptr;
  QPushButton* details_btn = nullptr;

 private:
  void _setup_ui();
  void _show_details();

  Leftovers leftovers_;
  QString log_path_;
  QPointer<LeftoversDialog> details_dialog_;
};

}  // namespace larkvane
