// The second page: the status line and the bar while the worker runs.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "installer/localization.h"

namespace larkvane {

class ProgressPage : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressPage(const Localization& loc, QWidget* parent = nullptr);

  void set_progress(int value, const QString& message);

  const Localization& loc;
  QLabel* title_label = nullptr;
  QLabel* status_label = nullptr;
  QProgressBar* progress_bar = nullptr;

 private:
  void _setup_ui();
};

}  // namespace larkvane
