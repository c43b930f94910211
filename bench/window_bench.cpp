// Benchmark driver for the program with its window (run with QT_QPA_PLATFORM=offscreen).
//
//   window_bench first-frame INSTALL  starts as the program does and ends after the first frame
//                                     of the welcome page
//   window_bench uninstall INSTALL    starts as the program does, ticks the settings box, presses
//                                     the accent button, answers Yes and waits for the complete
//                                     page; prints the GUI thread's longest stall (from a 5 ms
//                                     heartbeat) and the notifications the window received
#include <time.h>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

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

// Processor time of the calling thread: what the GUI thread itself spent during the run.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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
  // The GUI thread's own processor time within that gap: near the gap's length when the thread
  // was busy, near nothing when it waited (blocked, or not given a processor).
  double longest_busy_ms() const { return longest_busy_; }
  double now_s() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
  void beat() {
    const qint64 now = clock_.nsecsElapsed();
    const double cpu = thread_cpu_ms();
    if (now - last_ > longest_) {
      longest_ = now - last_;
      longest_busy_ = cpu - last_cpu_;
    }
    last_ = now;
    last_cpu_ = cpu;
    if (on_beat_) on_beat_();
  }

 private:
  std::function<void()> on_beat_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  double last_cpu_ = 0;
  double longest_busy_ = 0;
};

// A thread that only sleeps 5 ms at a time and notes its longest gap: what the machine itself
// withholds from a thread that asks for nothing else (a busy or virtualised machine does). The
// reference for the GUI thread's stall, taken at the same time in the same process.
class SleepProbe {
 public:
  SleepProbe() : thread_([this] { loop(); }) {}
  ~SleepProbe() {
    stop_ = true;
    thread_.join();
  }
  SleepProbe(const SleepProbe&) = delete;
  SleepProbe& operator=(const SleepProbe&) = delete;
  void restart_measure() { restart_ = true; }
  double longest_ms() const { return static_cast<double>(longest_.load()) / 1e6; }

 private:
  void loop() {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = clock::now();
      const long long gap = std::chrono::nanoseconds(now - last).count();
      if (restart_.exchange(false)) {
        longest_ = 0;
      } else if (gap > longest_) {
        longest_ = gap;
      }
      last = now;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> restart_{false};
  std::atomic<long long> longest_{0};
  std::thread thread_;
};

int run_uninstall(larkvane::UninstallerWindow& window) {
  QueuedCallCounter received(window);
  bool running = false;
  double run_started = 0;
  std::optional<Heartbeat> heartbeat;
  double session_longest = 0;
  double gui_cpu_started = 0;
  SleepProbe probe;
  heartbeat.emplace([&] {
    if (!running || window.is_uninstalling) return;
    running = false;
    const double seconds = heartbeat->now_s() - run_started;
    const double gui_cpu_ms = thread_cpu_ms() - gui_cpu_started;
    // One of the queued calls is the single `finished`; the rest are progress notifications.
    std::printf(
        "run_seconds %.6f longest_stall_ms %.3f session_longest_stall_ms %.3f "
        "progress_notifications %d page %d gui_cpu_ms %.1f probe_longest_stall_ms %.3f "
        "busy_in_longest_stall_ms %.3f\n",
        seconds, heartbeat->longest_ms(), std::max(session_longest, heartbeat->longest_ms()),
        received.count - 1, window.current_page, gui_cpu_ms, probe.longest_ms(),
        heartbeat->longest_busy_ms());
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
    gui_cpu_started = thread_cpu_ms();
    probe.restart_measure();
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
