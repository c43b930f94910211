// Ends the program right after its first frame: the first paint event of any widget marks the
// frame, and the exit is queued behind it so that the whole frame is painted and flushed first.
// Both start-up programs use this, so that they end at the same point.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <cstdio>
#include <cstdlib>

namespace bench {

class ExitAfterFirstFrame : public QObject {
 public:
  explicit ExitAfterFirstFrame(QCoreApplication& app) { app.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // Skips the teardown, which is no part of start-up.
      QMetaObject::invokeMethod(
          this,
          [] {
            std::fflush(nullptr);
            std::_Exit(0);
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

}  // namespace bench
