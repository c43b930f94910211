// The window for people who use a screen reader, the keyboard alone, or a high-contrast theme.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <map>

#include "installer/look/fluent_check_box.h"
#include "installer/pages/complete_page.h"
#include "installer/pages/progress_page.h"
#include "installer/pages/welcome_page.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using larkvane::UninstallerWindow;
using testing_support::Gate;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// Converts a sandbox path with QString::fromStdString, which reads the bytes as UTF-8.
QString path_of(const std::string& text) { return QString::fromStdString(text); }

// Qt's accessible interface for the object, or null when Qt has none for it; the table loop checks
// for null before using it.
QAccessibleInterface* accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Every accessibility event Qt sends while one lives.
class EventRecorder {
 public:
  // One event: its type, the object it concerns and, for a value change only, the new value.
  struct Seen {
    QAccessible::Event type;
    QObject* object;
    QVariant value;
  };
  // installUpdateHandler takes a plain function pointer, so the lambda captures nothing and finds
  // the recorder through the static current(). One recorder may live at a time, and while it lives
  // the previous handler is replaced, not called.
  EventRecorder() {
    current() = this;
    previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QVariant value;
      // Only a ValueChanged event is a QAccessibleValueChangeEvent, so the cast happens after the
      // type check.
      if (event->type() == QAccessible::ValueChanged) {
        value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
      }
      current()->seen.push_back({event->type(), event->object(), value});
    });
  }
  // Puts the previous handler back before clearing current(), so no later event reaches the lambda
  // that reads it.
  ~EventRecorder() {
    QAccessible::installUpdateHandler(previous_);
    current() = nullptr;
  }
  std::vector<Seen> seen;

 private:
  // A reference to one function-local static, so the constructor and destructor can set the
  // pointer the handler reads.
  static EventRecorder*& current() {
    static EventRecorder* recorder = nullptr;
    return recorder;
  }
  QAccessible::UpdateHandler previous_ = nullptr;
};

// QMessageBox::exec runs a nested event loop, so a zero-delay timer set before the action that
// opens the dialog fires inside that loop. It fires once; if no modal box is active then, the
// QVERIFY fails and act is not called.
void when_dialog_opens(std::function<void(QMessageBox*)> act) {
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    act(box);
  });
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test: a fresh fake and a sandbox holding an installed Uninstall.exe and a
  // program file. cleanup drops them in the reverse order.
  void init() {
    scope_ = std::make_unique<ScopedFake>();
    box_ = std::make_unique<Sandbox>("a11y");
    box_->file("install/Uninstall.exe", "self");
    box_->file("install/bin/Larkvane.exe");
  }
  void cleanup() {
    box_.reset();
    scope_.reset();
  }

  // Runs the table test once in English and once in Russian.
  void roles_names_and_states_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en_US";
    QTest::newRow("ru") << "ru_RU";
  }
  void roles_names_and_states() {
    QFETCH(QString, locale);
    // Set before the window is built, so its texts come out in this locale.
    scope_->fake.locale = locale.toStdString();
    const bool ru = locale == "ru_RU";
    UninstallerWindow window(QStringLiteral("C:\\Larkvane"));
    window.show();
    struct Expected {
      QObject* object;
      QAccessible::Role role;
      QString name;
      QString description;  // empty: not checked
    };
    auto* welcome = window.welcome_page;
    const QString path_name =
        (ru ? "Путь установки: " : "Install path: ") + QString("C:\\Larkvane");
    // Each entry names an object, the role and name a screen reader gets, and the description
    // where one is expected; the path label's name joins the prefix to the install path.
    const Expected table[] = {
        {welcome, QAccessible::Grouping, ru ? "Удаление Larkvane" : "Uninstall Larkvane", {}},
        {window.progress_page, QAccessible::Grouping, ru ? "Удаление..." : "Uninstalling...", {}},
        {window.complete_page,
         QAccessible::Grouping,
         ru ? "Удаление завершено" : "Uninstallation Complete",
         {}},
        {welcome->title_label,
         QAccessible::StaticText,
         ru ? "Удаление Larkvane" : "Uninstall Larkvane",
         {}},
        {welcome->findChild<QWidget*>("itemsFrame"),
         QAccessible::Grouping,
         ru ? "Что будет удалено" : "What will be removed",
         {}},
        {welcome->item_files,
         QAccessible::StaticText,
         ru ? "Файлы программы" : "Program files",
         {}},
        {welcome->path_label, QAccessible::StaticText, path_name,
         ru ? "Папка, которая будет удалена" : "The folder that will be removed"},
        {welcome->settings_check, QAccessible::CheckBox,
         ru ? "Также удалить настройки и конфигурацию" : "Also remove settings and configuration",
         ru ? "Папки настроек в AppData тоже будут удалены"
            : "The settings folders in AppData are removed too"},
        {window.cancel_btn, QAccessible::Button, ru ? "Отмена" : "Cancel", {}},
        {window.action_btn, QAccessible::Button, ru ? "Удалить" : "Uninstall",
         ru ? "Сначала запрашивает подтверждение" : "Asks for confirmation first"},
        {window.progress_page->progress_bar,
         QAccessible::ProgressBar,
         ru ? "Ход удаления" : "Uninstall progress",
         {}},
        {window.complete_page->findChild<QLabel*>("successIcon"),
         QAccessible::StaticText,
         ru ? "Готово" : "Success",
         {}},
    };
    for (const Expected& e : table) {
      QAccessibleInterface* iface = accessible(e.object);
      QVERIFY2(iface != nullptr, qPrintable(e.object->objectName()));
      QCOMPARE(iface->role(), e.role);
      QCOMPARE(iface->text(QAccessible::Name), e.name);
      if (!e.description.isEmpty()) QCOMPARE(iface->text(QAccessible::Description), e.description);
    }
    // The check box starts checkable, focusable and unchecked, and ticking it shows in the state
    // at once.
    const QAccessible::State check = accessible(welcome->settings_check)->state();
    QVERIFY(check.checkable && check.focusable && !check.checked);
    welcome->settings_check->setChecked(true);
    QVERIFY(accessible(welcome->settings_check)->state().checked);
    QVERIFY(accessible(window.action_btn)->state().focusable);
    QVERIFY(accessible(window.progress_page->progress_bar)->state().invisible);  // page 0 shows
  }

  // Each notification moves the bar (a value change) and the status text (a name change), so
  // a screen reader hears "Removing files... (500/1234)" as it comes.
  void a_progress_notification_sends_value_and_name_events() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.pages_stack->setCurrentIndex(1);  // as while the worker runs
    // Installed after the window is shown, so the events recorded are those of the progress call.
    EventRecorder events;
    // invokeMethod with the default connection calls the slot at once on this thread, so its
    // events are in before they are read.
    QMetaObject::invokeMethod(&window, "_on_progress", Q_ARG(int, 64),
                              Q_ARG(QString, "Removing files... (500/1234)"));
    auto* bar = window.progress_page->progress_bar;
    auto* status = window.progress_page->status_label;
    // Qt sends accessibility events only while an assistive technology is active, which the
    // offscreen platform never reports; with one (UI Automation, AT-SPI) both must come.
    if (QAccessible::isActive()) {
      bool value_seen = false, name_seen = false;
      for (const auto& e : events.seen) {
        if (e.object == bar && e.type == QAccessible::ValueChanged) {
          // Assigned, not or-ed: the last value change on the bar must carry 64.
          value_seen = e.value.toInt() == 64;
        }
        if (e.object == status && e.type == QAccessible::NameChanged) name_seen = true;
      }
      QVERIFY(value_seen);
      QVERIFY(name_seen);
    }
    // Whether or not events came, the accessible name and value show the update.
    QCOMPARE(accessible(status)->text(QAccessible::Name), QString("Removing files... (500/1234)"));
    QCOMPARE(accessible(bar)->valueInterface()->currentValue().toInt(), 64);
  }

  void the_complete_page_gives_its_button_the_focus() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Answers the confirmation with Yes as soon as it opens.
    when_dialog_opens(
        [](QMessageBox* box) { box->findChild<QPushButton*>("confirmYes")->click(); });
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    // Page 2 is the complete page; the removal runs while the test waits, up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    QCOMPARE(window.focusWidget(), static_cast<QWidget*>(window.action_btn));
    // The focused state is required only while the window is still the active one.
    QVERIFY(accessible(window.action_btn)->state().focused || !window.isActiveWindow());
    QCOMPARE(accessible(window.action_btn)->text(QAccessible::Name), QString("Close"));
  }

  void the_error_box_gives_its_button_the_focus() {
    // A last name longer than any file system allows fails the program-file stage's existence
    // test; Windows reads such a name as absent, and then no run fails here.
    const std::string failing = box_->path(std::string(300, 'n'));
    // If exists answers instead of throwing FileSystemError, the run would not fail, so the test
    // is skipped.
    try {
      platform::exists(failing);
      QSKIP("this system reads an overlong name as absent");
    } catch (const platform::FileSystemError&) {
    }
    UninstallerWindow window(path_of(failing));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool answered = false;
    QString focused_text, box_name;
    // The error box opens later than the zero-delay timer fires, so a 10 ms poll waits for it. It
    // passes over the confirmation and any box that is not Critical. It records the focused
    // button's text without its & mnemonic and the box's accessible name, then accepts the box.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->icon() != QMessageBox::Critical) return;
      auto* focused = qobject_cast<QPushButton*>(box->focusWidget());
      focused_text = focused != nullptr ? focused->text().remove('&') : QString();
      answered = true;
      box_name = accessible(box)->text(QAccessible::Name);
      box->accept();
    });
    poll.start();
    when_dialog_opens(
        [](QMessageBox* box) { box->findChild<QPushButton*>("confirmYes")->click(); });
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    // The error box's focused button is OK, and a screen reader names the box Error.
    QCOMPARE(focused_text, QString("OK"));
    QCOMPARE(box_name, QString("Error"));
  }

  // Tab, Space and Enter alone: tick the box, reach Uninstall, confirm, and close at the end.
  void a_whole_uninstall_by_keyboard() {
    // Settings and a log outside the install folder, which ticking the box must also remove.
    box_->file("profile/AppData/Roaming/Larkvane/settings.json");
    box_->file("temp/Larkvane_Installer.log");
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* welcome = window.welcome_page;
    // The first control in the order has the focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(welcome->settings_check));
    // Space ticks the check box; Tab and Backtab then walk the order check box, Cancel, Uninstall.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(welcome->get_remove_settings());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.cancel_btn));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.action_btn));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.cancel_btn));
    // Back on Uninstall, where Return below opens the confirmation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QString first_focus, second_focus;
    // Inside the confirmation, focus starts on No, Backtab moves it to Yes, and Space presses Yes.
    when_dialog_opens([&](QMessageBox* box) {
      first_focus = box->focusWidget()->objectName();
      QTest::keyClick(box->focusWidget(), Qt::Key_Backtab);
      second_focus = box->focusWidget()->objectName();
      QTest::keyClick(box->focusWidget(), Qt::Key_Space);
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(first_focus, QString("confirmNo"));  // the confirmation still defaults to No
    QCOMPARE(second_focus, QString("confirmYes"));
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    QCOMPARE(window.focusWidget(), static_cast<QWidget*>(window.action_btn));
    // On the complete page the same button closes the window on Return.
    QTest::keyClick(window.action_btn, Qt::Key_Return);
    QVERIFY(!window.isVisible());
    // Only the uninstaller stays in the install folder; the settings folder and the log are gone.
    QCOMPARE(box_->listing("install"), std::vector<std::string>{"Uninstall.exe"});
    QVERIFY(!box_->exists("profile/AppData/Roaming/Larkvane"));
    QVERIFY(!box_->exists("temp/Larkvane_Installer.log"));
  }

  // Enter on the welcome page starts only the confirmation, which defaults to No.
  void enter_asks_and_escape_cancels_on_the_welcome_page() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.welcome_page->settings_check->setFocus(Qt::TabFocusReason);
    bool asked = false;
    QString dialog_name, dialog_description;
    when_dialog_opens([&](QMessageBox* box) {
      asked = true;
      dialog_name = accessible(box)->text(QAccessible::Name);
      dialog_description = accessible(box)->text(QAccessible::Description);
      QTest::keyClick(box->focusWidget(), Qt::Key_Return);  // No
    });
    // Return is pressed on the check box, not on Uninstall, and still opens the confirmation.
    QTest::keyClick(window.welcome_page->settings_check, Qt::Key_Return);
    QVERIFY(asked);
    QCOMPARE(dialog_name, QString("Confirm Uninstallation"));
    // The description names the install path after two blank lines.
    QCOMPARE(dialog_description,
             "Are you sure you want to uninstall Larkvane?\n\nThis action cannot be undone!\n\n" +
                 path_of(box_->install()));
    // Answering No leaves the window on page 0 with no worker made.
    QCOMPARE(window.current_page, 0);
    QVERIFY(window.worker == nullptr);
    // Escape closes the window, and the program file is still there.
    QTest::keyClick(window.welcome_page->settings_check, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QVERIFY(box_->exists("install/bin/Larkvane.exe"));
  }

  // A ring shows on the control that has keyboard focus, in both themes, and never for the
  // mouse: the mouse user's window stays as it was, pixel for pixel.
  void a_focus_ring_only_for_keyboard_focus_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
  }
  void a_focus_ring_only_for_keyboard_focus() {
    QFETCH(bool, dark);
    // AppsUseLightTheme 0 selects dark and 1 light; it is set before the window is built.
    scope_->fake.set_registry_value(
        platform::RegistryRoot::current_user,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme",
        {platform::RegistryValue::Type::number, dark ? 0u : 1u, {}});
    // The ring colour: white on dark, near-black on light.
    const QColor ring(dark ? "#ffffff" : "#1a1a1a");
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Each control, and the one before it in the Tab order.
    const std::pair<QWidget*, QWidget*> controls[] = {
        {window.welcome_page->settings_check, window.action_btn},
        {window.cancel_btn, window.welcome_page->settings_check},
        {window.action_btn, window.cancel_btn},
    };
    // The mouse first: focus given by a click draws no ring. (Whether the style draws its own
    // frame then is the system's choice: Windows does when keyboard cues are always on.)
    std::map<QWidget*, QImage> plain;
    for (const auto& [control, before] : controls) {
      // The control before it takes focus first, so focusing the control is a real change;
      // processEvents lets the repaint happen before each grab.
      before->setFocus(Qt::MouseFocusReason);
      QCoreApplication::processEvents();
      plain[control] = control->grab().toImage();
      control->setFocus(Qt::MouseFocusReason);
      QCoreApplication::processEvents();
      // Mouse focus must add no ring-coloured pixels.
      QCOMPARE(count_of(control->grab().toImage(), ring), count_of(plain[control], ring));
    }
    // Then the keyboard: each control reached by Tab shows where the focus is.
    for (const auto& [control, before] : controls) {
      before->setFocus(Qt::MouseFocusReason);
      // Tab from the control before gives the control focus with the keyboard reason.
      QTest::keyClick(before, Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), control);
      QCoreApplication::processEvents();
      const QImage focused = control->grab().toImage();
      // Equal sizes make the inequality below a pixel-by-pixel difference.
      QCOMPARE(focused.size(), plain[control].size());
      QVERIFY2(focused != plain[control], qPrintable(control->objectName()));
      if (control == window.welcome_page->settings_check) continue;  // the style's own frame
      // More than 20 extra ring pixels count as a ring: 0 plain and 21 focused passes, 20 does
      // not.
      QVERIFY2(count_of(focused, ring) > count_of(plain[control], ring) + 20,
               qPrintable(control->objectName()));
      // A click elsewhere ends keyboard mode: the ring goes.
      QTest::mouseClick(window.welcome_page->title_label, Qt::LeftButton);
      QCoreApplication::processEvents();
      // After the click the ring pixels must fall by more than 20.
      QVERIFY(count_of(control->grab().toImage(), ring) < count_of(focused, ring) - 20);
    }
  }

  // Under a high-contrast theme the window takes the system palette: no colour of its own, no
  // backdrop, the tick in the palette's highlighted-text colour.
  void high_contrast_takes_the_system_palette() {
    QPalette contrast;
    contrast.setColor(QPalette::Window, QColor("#000000"));
    contrast.setColor(QPalette::WindowText, QColor("#ffffff"));
    contrast.setColor(QPalette::Base, QColor("#000000"));
    contrast.setColor(QPalette::Button, QColor("#000000"));
    contrast.setColor(QPalette::ButtonText, QColor("#ffffff"));
    contrast.setColor(QPalette::Text, QColor("#ffffff"));
    contrast.setColor(QPalette::Highlight, QColor("#1aebff"));
    contrast.setColor(QPalette::HighlightedText, QColor("#202020"));
    // The palette is restored only after the window's scope has ended, and the log is read last.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(contrast);
    // The fake reports high contrast on, with the scheme name the log line repeats.
    scope_->fake.contrast = platform::HighContrast{true, "High Contrast Black"};
    testing_support::LogCapture log;
    {
      UninstallerWindow window(path_of(box_->install()));
      window.show();
      window.welcome_page->settings_check->setChecked(true);
      QCoreApplication::processEvents();
      // No six-digit hex colour and no white is written into the style sheet.
      QVERIFY(!window.styleSheet().contains(QRegularExpression("#[0-9a-fA-F]{6}|white")));
      const QImage image = window.grab().toImage();
      // Pixels near the top-left and bottom-left corners show the palette's Window black.
      QCOMPARE(image.pixelColor(5, 5), QColor("#000000"));
      QCOMPARE(image.pixelColor(5, image.height() - 5), QColor("#000000"));
      // The title is drawn in the palette's Highlight colour.
      QVERIFY(count_of(window.welcome_page->title_label->grab().toImage(), QColor("#1aebff")) > 20);
      auto* check = window.welcome_page->settings_check;
      const QImage tick = check->grab().toImage();
      // The indicator is taken as a 20x20 square at x 2, centred vertically: a 32-pixel-high check
      // box gives y0 = 6.
      const int y0 = (check->height() - 20) / 2;
      const QImage indicator = tick.copy(2, y0, 20, 20);
      // The tick uses HighlightedText #202020.
      QVERIFY(count_of(indicator, QColor("#202020")) > 5);
      QCOMPARE(count_of(indicator, QColor("#ffffff")), 0);  // not the usual white tick
      // No backdrop is applied: no DWM call and no composition record.
      QVERIFY(scope_->fake.dwm_calls.empty());
      QVERIFY(scope_->fake.composition_records.empty());
    }
    QApplication::setPalette(saved);
    const auto lines = log.lines();
    QVERIFY(std::find(lines.begin(), lines.end(),
                      "INFO Высокая контрастность: High Contrast Black; цвета окна берутся из "
                      "системы") != lines.end());
  }

  // A failed query and a theme reported off both keep the window's own colours, #1e1e1e in its
  // style sheet; the windows are never shown.
  void outside_high_contrast_nothing_changes() {
    scope_->fake.contrast = std::nullopt;  // the query fails: as when it is off
    UninstallerWindow failed(path_of(box_->install()));
    scope_->fake.contrast = platform::HighContrast{false, "High Contrast Black"};
    UninstallerWindow off(path_of(box_->install()));
    for (UninstallerWindow* window : {&failed, &off}) {
      QVERIFY(window->styleSheet().contains("#1e1e1e"));
    }
  }

 private:
  // Counts pixels whose QColor equals the colour exactly, alpha included.
  static int count_of(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
    }
    return count;
  }

  // Made fresh by init and dropped by cleanup around each test.
  std::unique_ptr<ScopedFake> scope_;
  std::unique_ptr<Sandbox> box_;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Accessibility is switched on before any widget is made.
  QAccessible::setActive(true);
  AccessibilityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
