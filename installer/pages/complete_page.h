// The last page: the success message and its mark.
#pragma once

#include <QLabel>
#include <QWidget>

#include "installer/localization.h"

namespace larkvane {

class CompletePage : public QWidget {
  Q_OBJECT

 public:
  explicit CompletePage(const Localization& loc, QWidget* parent = nullptr);

  const Localization& loc;
  QLabel* title_label = nullptr;
  QLabel* desc_label = nullptr;

 private:
  void _setup_ui();
};

}  // namespace larkvane
