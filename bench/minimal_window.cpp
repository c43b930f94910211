// The start-up references: the smallest Qt Widgets program with a main window of the
// uninstaller's size, which ends right after its first frame; with "text", the same window
// showing one line of text, which is what first makes Qt load its font database.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

#include "bench/first_frame.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  bench::ExitAfterFirstFrame exit_after_first_frame(app);
  QMainWindow window;
  window.setFixedSize(550, 420);
  if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
    window.setCentralWidget(new QLabel(QStringLiteral("Larkvane Uninstaller")));
  }
  window.show();
  return QApplication::exec();
}
