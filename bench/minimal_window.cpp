// The start-up reference: the smallest Qt Widgets program with a main window of the uninstaller's
// size, which ends right after its first frame.
#include <QApplication>
#include <QMainWindow>

#include "bench/first_frame.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  bench::ExitAfterFirstFrame exit_after_first_frame(app);
  QMainWindow window;
  window.setFixedSize(550, 420);
  window.show();
  return QApplication::exec();
}
