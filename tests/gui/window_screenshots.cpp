// Renders the wizard's three pages in both themes and both languages to PNG files, driving the
// window the way a user does, so that its look can be reviewed without Windows:
//   window_screenshots OUT_DIR   ->
//   OUT_DIR/<welcome|confirm|progress|complete>-<dark|light>-<en|ru>.png
//   OUT_DIR/high-contrast-welcome-en.png (Windows' "High Contrast Black" colours)
//   OUT_DIR/long-path-<welcome|confirm>-<dark|light>-<en|ru>.png (an install path of 400
//   characters, with a name of 150 letters and no blank in it)
//   OUT_DIR/<complete-leftovers|leftovers-dialog>-<dark|light>-<en|ru>.png (the complete page
//   after items stayed, and their list)
// The theme and the language come from a fake registry and locale; the uninstall runs in a
// throw-away sandbox and is held at its first stage while the progress page is captured.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "installer/localization.h"
#include "installer/pages/complete_page.h"
#include "installer/pages/leftovers_dialog.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "support/fake_platform.h"
#include "support/gate.h"
#include "support/sandbox.h"

using larkvane::UninstallerWindow;
using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::Gate;

namespace {

bool wait_until(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool save(QWidget& widget, const QString& out_dir, const QString& name) {
  QApplication::processEvents();
  const QString path = QDir(out_dir).filePath(name + ".png");
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

// What a user on Windows would see stay: a file in use, a read-only file, a folder that could
// not be listed, and the machine's uninstall key without administrator rights.
larkvane::Leftovers sample_leftovers() {
  const std::string install = "C:\\Users\\Иван Петров\\AppData\\Local\\Programs\\Larkvane Studio";
  larkvane::Leftovers leftovers;
  leftovers.add({install + "\\bin\\engine.dll",
                 "[WinError 32] The process cannot access the file because it is being used by "
                 "another process"});
  leftovers.add({install + "\\models\\voice-ru.onnx", "[WinError 5] Access is denied"});
  leftovers.add({install + "\\cache", "[WinError 5] Access is denied", true});
  leftovers.add({"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane",
                 "[WinError 5] Access is denied"});
  return leftovers;
}

QString long_install_path() {
  QString path =
      QStringLiteral("C:\\Users\\Иван Петров\\AppData\\Local\\Programs\\Larkvane Studio");
  for (const char* folder : {"\\release-0.9.8-candidate", "\\voices", "\\ru-RU"}) path += folder;
  path += "\\" + QString("NeuralVoiceEngine_").repeated(9);
  path += "\\";
  path += QString("x").repeated(400 - path.size());
  return path;
}

// The welcome page and the confirmation with a path too long for one line.
bool shoot_long_path(const QString& out_dir, const QString& suffix) {
  bool ok = true;
  UninstallerWindow window(long_install_path());
  window.show();
  ok &= save(window, out_dir, "long-path-welcome" + suffix);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!dialog) return;
    ok &= save(*dialog, out_dir, "long-path-confirm" + suffix);
    dialog->findChild<QPushButton*>("confirmNo")->click();
  });
  window.findChild<QPushButton*>("accentButton")->click();
  window.close();
  return ok;
}

// The window under a high-contrast theme, with the palette Windows gives "High Contrast Black".
bool shoot_high_contrast(const QString& out_dir) {
  testing_support::ScopedFake scope;
  scope.fake.contrast = platform::HighContrast{true, "High Contrast Black"};
  QPalette contrast;
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
    contrast.setColor(role, QColor("#000000"));
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    contrast.setColor(role, QColor("#ffffff"));
  }
  contrast.setColor(QPalette::Highlight, QColor("#1aebff"));
  contrast.setColor(QPalette::HighlightedText, QColor("#000000"));
  const QPalette saved = QApplication::palette();
  QApplication::setPalette(contrast);
  bool ok = true;
  {
    UninstallerWindow window(
        QStringLiteral("C:\\Users\\Иван Петров\\AppData\\Local\\Programs\\Larkvane Studio"));
    window.show();
    window.findChild<QCheckBox*>("settingsCheck")->setChecked(true);
    ok &= save(window, out_dir, "high-contrast-welcome-en");
    window.close();
  }
  QApplication::setPalette(saved);
  return ok;
}

bool shoot(const QString& out_dir, bool with_dialog, bool dark, const char* lang) {
  const QString suffix = QString("-%1-%2").arg(dark ? "dark" : "light", lang);
  testing_support::Sandbox box("screenshots");
  testing_support::ScopedFake scope;
  auto& fake = scope.fake;
  fake.locale = std::string(lang) == "ru" ? "ru_RU" : "en_US";
  fake.set_registry_value(RegistryRoot::current_user,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                          "AppsUseLightTheme", {RegistryValue::Type::number, dark ? 0u : 1u, {}});
  fake.set_registry_value(RegistryRoot::local_machine,
                          "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber",
                          {RegistryValue::Type::text, 0, "22631"});
  bool ok = true;

  {
    // The path a user would see on Windows, long enough to show how the line wraps.
    UninstallerWindow window(
        QStringLiteral("C:\\Users\\Иван Петров\\AppData\\Local\\Programs\\Larkvane Studio"));
    window.show();
    // Ticked, so that the picture shows the check box's own tick.
    window.findChild<QCheckBox*>("settingsCheck")->setChecked(true);
    ok &= save(window, out_dir, "welcome" + suffix);
    window.close();
  }
  ok &= shoot_long_path(out_dir, suffix);

  box.file("install/Larkvane.exe");
  Gate gate;
  fake.waited_handler = [&gate](const std::vector<std::string>&) { gate.wait_open(); };
  UninstallerWindow window(QString::fromStdString(box.install()));
  window.show();
  QApplication::processEvents();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (with_dialog) ok &= save(*dialog, out_dir, "confirm" + suffix);
    dialog->findChild<QPushButton*>("confirmYes")->click();
  });
  window.findChild<QPushButton*>("accentButton")->click();
  ok &= wait_until([&gate] { return gate.entered(); });
  QApplication::processEvents();
  const QString status = QString::fromStdString(window.loc.tr("progress_files")) + " (500/1234)";
  QMetaObject::invokeMethod(&window, "_on_progress", Q_ARG(int, 64), Q_ARG(QString, status));
  ok &= save(window, out_dir, "progress" + suffix);
  gate.open();
  ok &= wait_until([&window] { return window.current_page == 2; });
  ok &= save(window, out_dir, "complete" + suffix);

  // The same page after an uninstall that left items behind, and the list they open.
  window.complete_page->show_leftovers(
      sample_leftovers(), "C:\\Users\\Иван Петров\\AppData\\Local\\Temp\\Larkvane_Uninstaller.log");
  ok &= save(window, out_dir, "complete-leftovers" + suffix);
  window.complete_page->details_btn->click();
  if (auto* dialog = window.complete_page->details_dialog()) {
    ok &= save(*dialog, out_dir, "leftovers-dialog" + suffix);
    dialog->close();
  } else {
    ok = false;
  }
  window.hide();
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_screenshots OUT_DIR [--with-dialog]\n");
    return 2;
  }
  const QString out_dir = QString::fromLocal8Bit(argv[1]);
  const bool with_dialog = argc > 2 && QByteArray(argv[2]) == "--with-dialog";
  QDir().mkpath(out_dir);
  bool ok = true;
  for (const bool dark : {true, false}) {
    for (const char* lang : {"en", "ru"}) ok &= shoot(out_dir, with_dialog, dark, lang);
  }
  ok &= shoot_high_contrast(out_dir);
  return ok ? 0 : 1;
}
