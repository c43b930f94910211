// A check box that strokes a white tick of its own over the indicator that the style sheet
// shapes, since a sheet-styled indicator has no check mark.
#pragma once

#include <QCheckBox>

namespace larkvane {

class FluentCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit FluentCheckBox(const QString& text, QWidget* parent = nullptr);

  // Under a high-contrast theme the tick takes the palette's highlighted-text colour, which
  // the system pairs with the highlight that fills a checked indicator there.
  void set_tick_from_palette(bool from_palette) {
    tick_from_palette_ = from_palette;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool tick_from_palette_ = false;
};

}  // namespace larkvane
