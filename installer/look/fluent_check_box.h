// A check box that strokes a white tick of its own over the indicator that the style sheet
// shapes, since a sheet-styled indicator has no check mark.
#pragma once

#include <QCheckBox>

namespace larkvane {

class FluentCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit FluentCheckBox(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace larkvane
