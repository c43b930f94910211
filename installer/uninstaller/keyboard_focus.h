// Keyboard focus made visible, and only keyboard focus: once the user moves the focus by a key
// (Tab, Shift+Tab, an arrow, a shortcut), the control that has the focus carries the property
// `keyboardFocus`, which the style sheet draws as a ring; a mouse click ends keyboard mode, so
// the mouse user's look never changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace larkvane {

class KeyboardFocusMarker final : public QObject {
  Q_OBJECT

 public:
  explicit KeyboardFocusMarker(QObject* parent = nullptr);

  static constexpr const char* PROPERTY = "keyboardFocus";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _mark(QWidget* widget, bool marked);

  bool keyboard_mode_ = false;
  QPointer<QWidget> marked_;
};

}  // namespace larkvane
