#include "installer/uninstaller/keyboard_focus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>

namespace larkvane {
namespace {

bool is_navigation_key(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left ||
         key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

KeyboardFocusMarker::KeyboardFocusMarker(QObject* parent) : QObject(parent) {}

bool KeyboardFocusMarker::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (is_navigation_key(static_cast<QKeyEvent*>(event)->key())) keyboard_mode_ = true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (keyboard_mode_) {
        keyboard_mode_ = false;
        _mark(marked_, false);
      }
      break;
    case QEvent::FocusIn:
      if (auto* widget = qobject_cast<QWidget*>(watched)) {
        // The reason alone does not tell: a dialog gives its first button a "Tab" focus as it
        // opens. A key that moves the focus, or a shortcut, does.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ShortcutFocusReason) keyboard_mode_ = true;
        if (reason == Qt::MouseFocusReason) keyboard_mode_ = false;
        if (marked_ != widget) _mark(marked_, false);
        _mark(widget, keyboard_mode_);
      }
      break;
    case QEvent::FocusOut:
      if (watched == marked_) _mark(marked_, false);
      break;
    default:
      break;
  }
  return false;
}

void KeyboardFocusMarker::_mark(QWidget* widget, bool marked) {
  if (widget == nullptr) return;
  marked_ = marked ? widget : nullptr;
  if (widget->property(PROPERTY).toBool() == marked) return;
  widget->setProperty(PROPERTY, marked);
  // A property selector is matched when the widget is polished: polish it again.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace larkvane
