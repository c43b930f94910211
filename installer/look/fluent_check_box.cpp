#include "installer/look/fluent_check_box.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace larkvane {
namespace {

constexpr int INDICATOR_SIZE = 20;

// Rounds down for widgets shorter than the indicator too, where plain division would round up.
int floor_half(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }

}  // namespace

FluentCheckBox::FluentCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void FluentCheckBox::paintEvent(QPaintEvent* event) {
  QCheckBox::paintEvent(event);
  if (!isChecked()) return;

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The indicator is taken as 20 by 20 at x = 2, centred vertically.
  const int y0 = floor_half(height() - INDICATOR_SIZE);
  const QColor tick_colour =
      tick_from_palette_ ? palette().color(QPalette::HighlightedText) : QColor(255, 255, 255);
  painter.setPen(QPen(tick_colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF origin(6, y0 + 4);
  QPainterPath tick;
  tick.moveTo(origin + QPointF(2, 6));
  tick.lineTo(origin + QPointF(6, 10));
  tick.lineTo(origin + QPointF(13, 3));
  painter.drawPath(tick);
  painter.end();
}

}  // namespace larkvane
