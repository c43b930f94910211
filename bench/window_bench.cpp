// Benchmark driver for the program with its window (run with QT_QPA_PLATFORM=offscreen).
//
//   window_bench first-frame INSTALL  starts as the program does and ends after the first frame
//                                     of the welcome page
//   window_bench uninstall INSTALL    starts as the program does, ticks the settings box, presses
//                                     the accent button, answers Yes and waits for the complete
//                                     page; prints the GUI thread's longest stall (from a 5 ms
//                                     heartbeat) and the notifications the window received
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "bench/first_frame.h"
#include "installer/log.h"
#include "installer/pages/welcome_page.h"
#include "installer/process_settings.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "utils/app_metadata.h"

namespace {

// As the program does: the log opens and writes its banner before main runs.
const bool log_ready = [] {
  logging::configure_at_load();
  return true;
}();

// Counts what reaches the window through queued connections: the worker's notifications.
class QueuedCallCounter : public QObject {
 public:
  explicit QueuedCallCounter(QObject& receiver) { receiver.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// The longest gap between two beats of a timer on the GUI thread: how long the thread was
// kept from its event loop.
class Heartbeat {
 public:
  explicit Heartbeat(std::function<void()> on_beat) : on_beat_(std::move(on_beat)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    clock_.start();
    last_ = clock_.nsecsElapsed();
    timer_.start();
  }
  // Forgets the gaps so far.
  void restart_measure() {
    beat();
    longest_ = 0;
  }
  double longest_ms() const { return static_cast<double>(longest_) / 1e6; }
  double now_s() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
  void beat() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    if (on_beat_) on_beat_();
  }

 private:
  std::function<void()> on_beat_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

int run_uninstall(larkvane::UninstallerWindow& window) {
  QueuedCallCounter received(window);
  bool running = false;
  double run_started = 0;
  std::optional<Heartbeat> heartbeat;
  double session_longest = 0;
  heartbeat.emplace([&] {
    if (!running || window.is_uninstalling) return;
    running = false;
    const double seconds = heartbeat->now_s() - run_started;
    // One of the queued calls is the single `finished`; the rest are progress notifications.
    std::printf(
        "run_seconds %.6f longest_stall_ms %.3f session_longest_stall_ms %.3f "
        "progress_notifications %d page %d\n",
        seconds, heartbeat->longest_ms(), std::max(session_longest, heartbeat->longest_ms()),
        received.count - 1, window.current_page);
    QApplication::exit(window.current_page == 2 ? 0 : 1);
  });

  QTimer::singleShot(0, [&] {
    window.welcome_page->findChild<QCheckBox*>()->setChecked(true);
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) box->findChild<QPushButton*>("confirmYes")->click();
    });
    heartbeat->restart_measure();
    window.action_btn->click();  // returns once the dialog is answered and the worker started
    session_longest = heartbeat->longest_ms();
    heartbeat->restart_measure();
    run_started = heartbeat->now_s();
    running = true;
  });
  return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  (void)log_ready;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s first-frame|uninstall INSTALL\n", argv[0]);
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  larkvane::prepare_process();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(std::string(utils::APP_NAME)) +
                                   " Uninstaller");
  std::optional<bench::ExitAfterFirstFrame> exit_after_first_frame;
  if (mode == "first-frame") exit_after_first_frame.emplace(app);
  larkvane::UninstallerWindow window(QString::fromLocal8Bit(argv[2]));
  window.show();
  if (mode == "first-frame") return QApplication::exec();
  if (mode == "uninstall") return run_uninstall(window);
  return 2;
}
