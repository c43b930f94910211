// The wizard window driven as a person would: buttons, the confirmation dialog, close requests,
// and the worker's notifications arriving on the GUI thread.
#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <functional>

#include "installer/look/fluent_check_box.h"
#include "installer/pages/progress_page.h"
#include "installer/pages/shown_path.h"
#include "installer/pages/welcome_page.h"
#include "installer/uninstall_lock.h"
#include "installer/uninstall_worker/uninstall_worker.h"
#include "installer/uninstaller/second_instance.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using larkvane::UninstallerWindow;
using larkvane::UninstallWorker;
using testing_support::Gate;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// Acts on the modal dialog that the window is about to open.
void when_dialog_opens(std::function<void(QMessageBox*)> act) {
  // The zero-delay timer fires on the next turn of the event loop, which is the modal loop the
  // upcoming click starts, so activeModalWidget is the dialog by then. A failing QVERIFY only
  // returns from this lambda, so the failure is recorded but the caller keeps running.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    act(box);
  });
}

// Must be called before the click that opens the confirmation, since the timer has to be queued
// first. The button is found by its object name "confirmYes".
void answer_yes() {
  when_dialog_opens([](QMessageBox* box) { box->findChild<QPushButton*>("confirmYes")->click(); });
}

// Sandbox paths come as std::string; fromStdString reads them as UTF-8, so Cyrillic folder names
// survive the conversion.
QString path_of(const std::string& text) { return QString::fromStdString(text); }

// Answers the critical box that the window opens from inside the event loop: records what it
// said and closes it, as a person pressing OK would.
class ErrorBoxWatcher {
 public:
  // Polls every 10 ms instead of using a single shot, because the critical box opens at an unknown
  // moment after the worker fails, possibly more than once. Boxes that are not Critical, such as
  // the confirmation, are left alone for when_dialog_opens to answer. The timer is a member, so
  // polling stops when the watcher goes out of scope.
  ErrorBoxWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->icon() != QMessageBox::Critical) return;
      titles << box->windowTitle();
      texts << box->text();
      // The probe runs while the box is still open, so the recorded value shows which page the
      // user saw behind the error, not the page after it closes.
      pages_while_open << page_probe();
      box->accept();
    });
    timer_.start();
  }
  // Returns -1 until a test replaces it, so an unset probe is told apart from any real page index.
  std::function<int()> page_probe = [] { return -1; };
  QStringList titles, texts;
  QList<int> pages_while_open;

 private:
  QTimer timer_;
};

// Expected look of the wizard at one moment. action_text is compared only when action_visible is
// true, so it may be empty for a hidden button.
struct PageState {
  int page;
  bool cancel_visible;
  bool action_visible;
  QString action_text;
  Qt::Alignment author_alignment;
};

// Checks both current_page and the stack index, so the field and the page actually shown must
// agree. isVisibleTo(&window) asks whether the button would show inside the window, which still
// works for windows the test never shows.
void expect_state(UninstallerWindow& window, const PageState& state) {
  QCOMPARE(window.current_page, state.page);
  QCOMPARE(window.pages_stack->currentIndex(), state.page);
  QCOMPARE(window.cancel_btn->isVisibleTo(&window), state.cancel_visible);
  QCOMPARE(window.action_btn->isVisibleTo(&window), state.action_visible);
  if (state.action_visible) {
    QCOMPARE(window.action_btn->text(), state.action_text);
    QVERIFY(window.action_btn->isEnabled());
  }
  QCOMPARE(window.author_label->alignment(), state.author_alignment);
}

}  // namespace

// Drives one UninstallerWindow per test against the fake platform and a sandboxed file tree that
// init rebuilds for every slot.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test slot. The fake is created before the sandbox, and cleanup releases them
  // in reverse order: sandbox first, then fake.
  void init() {
    scope_ = std::make_unique<ScopedFake>();
    box_ = std::make_unique<Sandbox>("window");
    // Only Uninstall.exe is given content; after a successful run it is the one entry expected to
    // stay in the install folder.
    box_->file("install/Uninstall.exe", "self");
    box_->file("install/bin/Larkvane.exe");
    box_->file("install/models/voice.bin");
  }
  void cleanup() {
    box_.reset();
    scope_.reset();
  }

  // Equal minimum and maximum sizes mean the window cannot be resized. The flag checks require
  // close and minimize hints and no maximize hint.
  void construction_sets_title_size_flags_and_the_welcome_state() {
    UninstallerWindow window(path_of(box_->install()));
    QCOMPARE(window.windowTitle(), QString("Uninstall Larkvane"));
    QCOMPARE(window.size(), QSize(550, 420));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    expect_state(window, {0, true, true, "Uninstall", Qt::AlignLeft | Qt::AlignVCenter});
    QCOMPARE(larkvane::read_text(window.findChild<QLabel*>("pathLabel")->text()),
             "Install path: " + path_of(box_->install()));
    QVERIFY(!window.welcome_page->get_remove_settings());
    QCOMPARE(window.author_label->objectName(), QString("authorCredit"));
  }

  // The locale is set on the fake before construction, because the window picks its texts when it
  // is built.
  void russian_locale_gives_russian_texts() {
    scope_->fake.locale = "ru_RU";
    UninstallerWindow window(path_of(box_->install()));
    QCOMPARE(window.windowTitle(), QString("Удаление Larkvane"));
    QCOMPARE(window.action_btn->text(), QString("Удалить"));
  }

  // No path argument: the window reads InstallLocation from the fake registry under the current
  // user's uninstall key.
  void without_an_argument_the_window_detects_the_path() {
    scope_->fake.set_registry_value(
        platform::RegistryRoot::current_user,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane", "InstallLocation",
        {platform::RegistryValue::Type::text, 0, "D:\\Larkvane"});
    UninstallerWindow window;
    QCOMPARE(window.install_path, QString("D:\\Larkvane"));
  }

  // Five ways of answering: No, Escape, closing the box, Return and Enter. Return and Enter count
  // as declining because the default button is confirmNo, which the lambda checks first. Each way
  // gets a fresh window.
  void every_way_of_declining_leaves_the_welcome_page() {
    const std::function<void(QMessageBox*)> ways[] = {
        [](QMessageBox* box) { box->findChild<QPushButton*>("confirmNo")->click(); },
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox* box) { box->close(); },
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Enter); },
    };
    for (const auto& way : ways) {
      UninstallerWindow window(path_of(box_->install()));
      QString seen_text;
      when_dialog_opens([&](QMessageBox* box) {
        seen_text = larkvane::read_text(box->text());
        QCOMPARE(box->defaultButton(), box->findChild<QPushButton*>("confirmNo"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        way(box);
      });
      // The click opens the modal confirmation, and the queued lambda answers it inside that modal
      // loop, so mouseClick returns only after the dialog is gone.
      QTest::mouseClick(window.action_btn, Qt::LeftButton);
      QCOMPARE(seen_text,
               "Are you sure you want to uninstall Larkvane?\n\nThis action cannot be "
               "undone!\n\n" +
                   path_of(box_->install()));
      // Declining must not create a worker or set the busy flag.
      QVERIFY(window.worker == nullptr);
      QVERIFY(!window.is_uninstalling);
      expect_state(window, {0, true, true, "Uninstall", Qt::AlignLeft | Qt::AlignVCenter});
    }
    // After all five refusals the program file is still in place.
    QVERIFY(box_->exists("install/bin/Larkvane.exe"));
  }

  // Right after the click the wizard is on page 1 with both buttons hidden. QTRY keeps the event
  // loop running for up to 20 s so the worker's queued signals can move it to page 2.
  void a_confirmed_uninstall_reaches_the_complete_page() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QVERIFY(window.is_uninstalling);
    expect_state(window, {1, false, false, "", Qt::AlignCenter});
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    QVERIFY(!window.is_uninstalling);
    expect_state(window, {2, false, true, "Close", Qt::AlignCenter});
    QCOMPARE(window.progress_page->progress_bar->value(), 100);
    QCOMPARE(window.findChild<QLabel*>("statusLabel")->text(), QString("Uninstallation complete!"));
    // Everything but Uninstall.exe is removed, and the sandbox's canary check must still pass.
    QCOMPARE(box_->listing("install"), std::vector<std::string>{"Uninstall.exe"});
    QVERIFY(box_->canary_intact());
  }

  // is_uninstalling is set by hand with no worker, which isolates the close handling. close()
  // returns false when the close event is refused.
  void close_requests_are_refused_while_uninstalling() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    window.is_uninstalling = true;
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    window.is_uninstalling = false;
    QVERIFY(window.close());
  }

  // The checkbox is ticked before confirming, and the worker created at confirmation carries that
  // value. The settings folder made under the profile must be gone afterwards.
  void the_flag_is_read_when_the_user_confirms() {
    UninstallerWindow window(path_of(box_->install()));
    window.welcome_page->settings_check->setChecked(true);
    box_->file("profile/AppData/Roaming/Larkvane/settings.json");
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QVERIFY(window.worker != nullptr);
    QVERIFY(window.worker->remove_settings);
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    QVERIFY(!box_->exists("profile/AppData/Roaming/Larkvane"));
  }

  // unreadable_path returns empty where the system cannot produce a failing path, and the test is
  // then skipped.
  void a_failure_shows_the_error_box_and_returns_to_the_welcome_page() {
    const QString failing = path_of(box_->unreadable_path());
    if (failing.isEmpty()) QSKIP("this system reads an overlong name as absent");
    UninstallerWindow window(failing);
    window.show();
    window.welcome_page->settings_check->setChecked(true);
    ErrorBoxWatcher errors;
    // -2 marks a box that opened while is_uninstalling was still true; otherwise the current page
    // is recorded.
    errors.page_probe = [&window] { return window.is_uninstalling ? -2 : window.current_page; };
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(errors.titles.size(), 1, 20000);
    QTRY_COMPARE(window.current_page, 0);
    QCOMPARE(errors.titles.first(), QString("Error"));
    QVERIFY2(errors.texts.first().startsWith("Error: "), qPrintable(errors.texts.first()));
    QCOMPARE(errors.pages_while_open.first(), 1);  // page 1 still shows, no longer uninstalling
    expect_state(window, {0, true, true, "Uninstall", Qt::AlignLeft | Qt::AlignVCenter});
    QVERIFY(window.welcome_page->get_remove_settings());

    // A second attempt starts a new worker with the box's current state.
    QPointer<UninstallWorker> first = window.worker;
    // Unticking between attempts shows that the second worker reads the box again. The QPointer
    // taken from window.worker goes null once the old worker is deleted.
    window.welcome_page->settings_check->setChecked(false);
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QVERIFY(first.isNull());  // replaced, and destroyed only after its thread ended
    QVERIFY(window.worker != nullptr);
    QVERIFY(!window.worker->remove_settings);
    QTRY_COMPARE_WITH_TIMEOUT(errors.titles.size(), 2, 20000);
    QTRY_COMPARE(window.current_page, 0);
  }

  // Closing by the title bar after a successful uninstall means what Close means; on the
  // welcome page it cleans nothing.
  void closing_the_finished_wizard_runs_the_finishing_once() {
    // packaged makes a finished run do its finishing work (removing the temp log, one detached
    // child). The block below first shows that closing from the welcome page does none of it.
    scope_->fake.packaged = true;
    box_->file("temp/Larkvane_Installer.log");
    {
      UninstallerWindow window(path_of(box_->install()));
      window.show();
      QVERIFY(window.close());
    }
    QVERIFY(box_->exists("temp/Larkvane_Installer.log"));
    QVERIFY(scope_->fake.detached_children.empty());

    // Two ways of ending a finished wizard: the title-bar close and the Close button on page 2.
    // Both must lead to the same finishing.
    const std::function<void(UninstallerWindow&)> ways[] = {
        [](UninstallerWindow& window) { QVERIFY(window.close()); },
        [](UninstallerWindow& window) { QTest::mouseClick(window.action_btn, Qt::LeftButton); },
    };
    // Each pass rebuilds the program file and temp log, clears the fake's detached children and
    // captures a fresh log, so its counts cover one window only.
    for (const auto& way : ways) {
      box_->file("install/bin/Larkvane.exe");
      box_->file("temp/Larkvane_Installer.log");
      scope_->fake.detached_children.clear();
      testing_support::LogCapture log;
      UninstallerWindow window(path_of(box_->install()));
      window.show();
      answer_yes();
      QTest::mouseClick(window.action_btn, Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
      way(window);
      QVERIFY(!window.isVisible());
      QVERIFY(window.close());  // a second request finds the work done
      QVERIFY(!box_->exists("temp/Larkvane_Installer.log"));
      QCOMPARE(scope_->fake.detached_children.size(), std::size_t{1});
      const auto messages = log.messages();
      // Even after two close requests the cleanup message appears exactly once, so the finishing
      // steps run a single time per window.
      QCOMPARE(static_cast<int>(std::count(messages.begin(), messages.end(),
                                           "Все временные файлы Larkvane очищены")),
               1);
    }
  }

  // Without packaged, finishing starts no detached child and leaves the sandbox temp folder empty.
  void a_development_run_writes_no_self_delete_script() {
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QVERIFY(scope_->fake.detached_children.empty());
    QCOMPARE(box_->listing("temp"), std::vector<std::string>{});
  }

  // Paths too long for a line wrap at their separators (and inside a long name) in the room the
  // page has, never taking room from the items; the dialog shows them whole.
  void a_long_path_wraps_without_squeezing_the_items_data() {
    // Builds two 400-character paths per locale. The folder path is a 59-character prefix plus 30
    // copies of a 14-character segment, 479 in all, cut to 400. The other is "D:\" plus a
    // 17-character name 24 times, 411, cut to 400, so it has to wrap inside a single name.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("path");
    const QString folders = "C:\\Users\\Иван Петров\\AppData\\Local\\Programs\\Larkvane Studio" +
                            QString("\\release-0.9.8").repeated(30);
    const QString one_name = "D:\\" + QString("NeuralVoiceEngine").repeated(24);
    for (const char* locale : {"en_US", "ru_RU"}) {
      QTest::addRow("folders %s", locale) << locale << folders.left(400);
      QTest::addRow("one name %s", locale) << locale << one_name.left(400);
    }
  }
  // A window with a short path is the reference: the items frame and the settings check must sit
  // exactly where they sit there.
  void a_long_path_wraps_without_squeezing_the_items() {
    QFETCH(QString, locale);
    QFETCH(QString, path);
    QCOMPARE(path.size(), 400);
    scope_->fake.locale = locale.toStdString();
    auto geometry_of = [](UninstallerWindow& window, const char* name) {
      QWidget* widget = window.findChild<QWidget*>(name);
      return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    UninstallerWindow short_window(QStringLiteral("C:\\Larkvane"));
    short_window.show();
    UninstallerWindow window(path);
    window.show();
    // Both windows are shown and pending events handled, so layout and geometry are settled before
    // anything is measured.
    QCoreApplication::processEvents();

    QCOMPARE(geometry_of(window, "itemsFrame"), geometry_of(short_window, "itemsFrame"));
    QCOMPARE(geometry_of(window, "settingsCheck"), geometry_of(short_window, "settingsCheck"));
    QLabel* label = window.welcome_page->path_label;
    QCOMPARE(larkvane::read_text(label->text()),
             QString::fromStdString(window.loc.tr("install_path")) + " " + path);
    const auto* area = window.findChild<QScrollArea*>("pathArea");
    // The label fits the scroll area's viewport width and grows in height instead; more than four
    // lines of height means it really wrapped.
    QVERIFY(label->width() <= area->viewport()->width());
    QVERIFY2(label->height() > 4 * label->fontMetrics().height(), "the path wraps");
    QVERIFY(label->height() >= label->heightForWidth(label->width()));

    // Dialog geometry is captured inside the modal loop, because the box no longer exists once the
    // click returns.
    QRect dialog_label;
    QSize dialog_size;
    int needed_height = 0;
    when_dialog_opens([&](QMessageBox* box) {
      auto* text = box->findChild<QLabel*>("qt_msgbox_label");
      dialog_label = QRect(text->mapTo(box, QPoint(0, 0)), text->size());
      dialog_size = box->size();
      needed_height = text->heightForWidth(text->width());
      // The path ends the dialog text, so its last 400 characters must equal the path.
      QCOMPARE(larkvane::read_text(text->text()).right(400), path);
      box->findChild<QPushButton*>("confirmNo")->click();
    });
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    // The dialog's label stays inside a box at most 700 pixels wide and is tall enough for its
    // wrapped text.
    QVERIFY(dialog_label.right() < dialog_size.width());
    QVERIFY(dialog_size.width() <= 700);
    QVERIFY(dialog_label.height() >= needed_height);
  }

  // A path that holds controls shows them as bold marks on the page and in the dialog, and the
  // log names it the same way; letters of any script stay as they are.
  void controls_in_the_path_are_shown_as_marks() {
    // The path holds a right-to-left override, a newline and a right-to-left mark among ordinary
    // letters.
    const QString evil = QString::fromUtf8("C:\\Games\\evil\u202Eexe.txt\nINFO\u200F");
    testing_support::LogCapture log;
    UninstallerWindow window(evil);
    QLabel* label = window.welcome_page->path_label;
    QCOMPARE(label->textFormat(), Qt::RichText);
    // The mark is HTML-escaped and in bold, so the label must use rich text.
    QVERIFY2(label->text().contains("<b>&lt;U+202E&gt;</b>"), qPrintable(label->text()));
    // Rendering the HTML through QTextDocument gives the plain text a reader sees, where each
    // control appears as <U+XXXX>.
    QTextDocument rendered;
    rendered.setHtml(label->text());
    QCOMPARE(larkvane::read_text(rendered.toPlainText()),
             QString("Install path: C:\\Games\\evil<U+202E>exe.txt<U+000A>INFO<U+200F>"));
    // The confirmation dialog shows the same marks, after the two blank lines that separate the
    // warning from the path.
    when_dialog_opens([&](QMessageBox* box) {
      QCOMPARE(box->textFormat(), Qt::RichText);
      QTextDocument dialog_text;
      dialog_text.setHtml(box->text());
      QVERIFY(larkvane::read_text(dialog_text.toPlainText())
                  .endsWith("\n\nC:\\Games\\evil<U+202E>exe.txt<U+000A>INFO<U+200F>"));
      box->findChild<QPushButton*>("confirmNo")->click();
    });
    QTest::mouseClick(window.action_btn, Qt::LeftButton);

    // Cyrillic, CJK and a combining accent are not controls: the label stays plain text and shows
    // the path unchanged.
    for (const QString& plain : {QString::fromUtf8("C:\\Users\\Иван\\用户\\Cafe\u0301")}) {
      UninstallerWindow ordinary(plain);
      QCOMPARE(ordinary.welcome_page->path_label->textFormat(), Qt::PlainText);
      QCOMPARE(larkvane::read_text(ordinary.welcome_page->path_label->text()),
               "Install path: " + plain);
    }
  }

  // With a working log there is no notice at all: log_notice stays null.
  void an_unopenable_log_is_said_on_the_welcome_page() {
    {
      UninstallerWindow window(path_of(box_->install()));
      QVERIFY(window.welcome_page->log_notice == nullptr);
    }
    // LoggerReset puts the logger back afterwards. Pointing TEMP at a folder that does not exist
    // keeps the log file from being created.
    testing_support::LoggerReset reset;
    box_->env().set("TEMP", box_->path("missing/folder"));
    for (const auto& [locale, text] :
         {std::pair{"en_US", "The log file could not be created; details will not be saved."},
          std::pair{"ru_RU", "Не удалось создать файл журнала; подробности не будут сохранены."}}) {
      // Logging is configured again on each pass, so each window is built after a failed log
      // setup.
      logging::configure_at_load();
      scope_->fake.locale = locale;
      UninstallerWindow window(path_of(box_->install()));
      window.show();
      QLabel* notice = window.findChild<QLabel*>("logNotice");
      QVERIFY(notice != nullptr && notice->isVisible());
      QCOMPARE(notice->text(), QString(text));
      // The notice must use the same text colour as the path label.
      QCOMPARE(notice->palette().color(QPalette::WindowText),
               window.welcome_page->path_label->palette().color(QPalette::WindowText));
    }
    // TEMP is restored and logging configured once more, so later tests log normally.
    box_->env().set("TEMP", box_->temp());
    logging::configure_at_load();
  }

  // Windows is asked to hold a log-off while the run removes files, with the reason in the
  // user's language, and let go when the run ends.
  void the_session_end_is_held_while_uninstalling() {
    // For each locale the fake records block-reason calls: one "create" right after confirming,
    // with the reason in that language.
    for (const auto& [locale, reason] : {std::pair{"en_US", "Uninstalling Larkvane\u2026"},
                                         std::pair{"ru_RU", "Удаление Larkvane\u2026"}}) {
      scope_->fake.locale = locale;
      scope_->fake.block_reason_calls.clear();
      box_->file("install/bin/Larkvane.exe");
      UninstallerWindow window(path_of(box_->install()));
      window.show();
      answer_yes();
      QTest::mouseClick(window.action_btn, Qt::LeftButton);
      QCOMPARE(scope_->fake.block_reason_calls.size(), std::size_t{1});
      QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
      // Both calls must name the window's native handle, and the second one, made when the run
      // ends, is "destroy".
      const auto hwnd = static_cast<std::uintptr_t>(window.winId());
      const auto& calls = scope_->fake.block_reason_calls;
      QCOMPARE(calls.size(), std::size_t{2});
      QCOMPARE(calls[0].call, std::string("create"));
      QCOMPARE(calls[0].hwnd, hwnd);
      QCOMPARE(calls[0].reason, std::string(reason));
      QCOMPARE(calls[1].call, std::string("destroy"));
      QCOMPARE(calls[1].hwnd, hwnd);
    }
  }

  // Qt says `aboutToQuit` when Windows ends the session; the log then tells where the uninstall
  // stopped, once.
  void a_session_that_ends_mid_run_leaves_one_warning() {
    // The waited handler blocks the worker inside the fake until the gate opens, holding the run
    // mid-stage while the test acts.
    Gate gate;
    scope_->fake.waited_handler = [&gate](const std::vector<std::string>&) { gate.wait_open(); };
    scope_->fake.desktop_folder = box_->path("profile/Desktop");
    testing_support::LogCapture log;
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(gate.entered(), 20000);
    // aboutToQuit is emitted twice, directly on the GUI thread, while the worker is held; only one
    // warning may result.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    std::vector<std::string> warnings;
    for (const auto& record : log.records()) {
      if (record.level == logging::Level::warning) warnings.push_back(record.message);
    }
    // The single warning names the stage where the run was cut, here _kill_processes.
    QCOMPARE(warnings, std::vector<std::string>{
                           "Удаление прервано: процесс завершается на этапе _kill_processes"});
  }

  // Under X11 another client can destroy the window itself: the program then ends once the
  // run is over, with the finishing steps that closing the finished wizard runs.
  void a_window_destroyed_from_outside_ends_the_program_after_the_run() {
    scope_->fake.packaged = true;
    box_->file("temp/Larkvane_Installer.log");
    Gate gate;
    scope_->fake.waited_handler = [&gate](const std::vector<std::string>&) { gate.wait_open(); };
    UninstallerWindow window(path_of(box_->install()));
    window.show();
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(gate.entered(), 20000);
    // Builds a 32-byte X event of type 17 and writes the window id at offsets 4 and 8, the event
    // and window fields of the xcb destroy-notify layout, then passes it through the native event
    // filters as if it came from the X server.
    const auto destroy_notify = [](std::uint32_t destroyed) {
      QByteArray event(32, '\0');  // DestroyNotify as the X server sends it
      event[0] = 17;
      std::memcpy(event.data() + 4, &destroyed, 4);
      std::memcpy(event.data() + 8, &destroyed, 4);
      qintptr result = 0;
      QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", event.data(),
                                                              &result);
    };
    // An id one above the window's is someone else's window and must be ignored.
    destroy_notify(static_cast<std::uint32_t>(window.winId()) + 1);  // someone else's window
    destroy_notify(static_cast<std::uint32_t>(window.winId()));
    QVERIFY(window.isVisible());  // never before the run is over
    gate.open();
    // After the gate opens the run finishes on page 2, the window hides itself and the packaged
    // finishing has run: temp log removed, one detached child.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    QCOMPARE(window.current_page, 2);
    QVERIFY(!box_->exists("temp/Larkvane_Installer.log"));
    QCOMPARE(scope_->fake.detached_children.size(), std::size_t{1});
  }

  void a_second_instance_says_so_and_ends() {
    testing_support::LogCapture log;
    // With no other run, the check returns false and logs nothing.
    QVERIFY(!larkvane::refuse_if_another_uninstall_runs(larkvane::Localization("en")));
    QVERIFY(log.records().empty());
    const larkvane::UninstallLock other_run;
    // A lock does not report busy to itself; the next line tests whether a second lock in this
    // process sees it as busy.
    QVERIFY(!other_run.busy());
    // Windows' lock belongs to the thread that holds it, so this process cannot stand in for the
    // other one there; the Windows tests of the lock take it in a second process.
    if (!larkvane::UninstallLock().busy()) QSKIP("a lock held by this thread is not busy here");
    for (const auto& [lang, text] : {std::pair{"en", "Larkvane is already being uninstalled."},
                                     std::pair{"ru", "Удаление Larkvane уже выполняется."}}) {
      QString shown;
      // Polls for the box named alreadyRunningBox, records its text and accepts it, since
      // refuse_if_another_uninstall_runs blocks while the box is open.
      QTimer answer;
      answer.setInterval(10);
      QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "alreadyRunningBox") return;
        shown = box->text();
        box->accept();
      });
      answer.start();
      QVERIFY(larkvane::refuse_if_another_uninstall_runs(larkvane::Localization(lang)));
      QCOMPARE(shown, QString(text));
    }
    // One warning per refused start: two languages, two identical lines, both in Russian whatever
    // language the box used.
    const auto lines = log.lines();
    QCOMPARE(lines, (std::vector<std::string>{
                        "WARNING Удаление уже выполняется в другом процессе; этот экземпляр "
                        "завершается",
                        "WARNING Удаление уже выполняется в другом процессе; этот экземпляр "
                        "завершается"}));
  }

 private:
  std::unique_ptr<ScopedFake> scope_;
  std::unique_ptr<Sandbox> box_;
};

// Runs UninstallWorker on its own thread without a window and checks the order of progress values,
// texts and the final result.
class WorkerTest : public QObject {
  Q_OBJECT

  struct Outcome {
    QList<int> percents;
    QStringList texts;
    QList<QList<QVariant>> finished;
  };

  // Collects every progress and finished signal from one run of a worker built with the given
  // path, flag and localization.
  Outcome run_worker(const QString& install_path, bool remove_settings,
                     const larkvane::Localization* loc) {
    UninstallWorker worker(install_path, remove_settings, loc);
    Outcome outcome;
    // Queued to this thread, as the window receives them: a spy connected directly would be
    // filled on the worker thread while this one reads it.
    QObject receiver;
    connect(
        &worker, &UninstallWorker::progress, &receiver,
        [&](int value, const QString& text) {
          outcome.percents << value;
          outcome.texts << text;
        },
        Qt::QueuedConnection);
    connect(
        &worker, &UninstallWorker::finished, &receiver,
        [&](bool success, const QString& text) {
          outcome.finished << QList<QVariant>{success, text};
        },
        Qt::QueuedConnection);
    worker.start();
    // QTRY macros return from the enclosing function on failure; wrapping it in a void lambda lets
    // this Outcome-returning function use it.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(outcome.finished.size(), 1, 20000); }();
    // finished arrives before the thread ends, so wait() joins the thread before the worker is
    // destroyed at scope end.
    worker.wait();
    QCoreApplication::processEvents();  // a second outcome, were one sent, would arrive here
    return outcome;
  }

 private slots:
  // With the flag off, 50 appears twice: "Removing files..." and then the file count. With it on,
  // the fifth step is the settings removal at 85.
  void sequences_for_both_flag_values() {
    ScopedFake scope;
    Sandbox box("worker");
    box.file("install/a.txt");
    const larkvane::Localization en("en");
    testing_support::LogCapture log;
    const Outcome off = run_worker(path_of(box.install()), false, &en);
    QCOMPARE(off.percents, (QList<int>{5, 20, 35, 50, 50, 100}));
    QCOMPARE(off.texts, (QStringList{"Terminating processes...", "Removing shortcuts...",
                                     "Cleaning registry...", "Removing files...",
                                     "Removing files... (0/1)", "Uninstallation complete!"}));
    QCOMPARE(off.finished.size(), 1);
    QCOMPARE(off.finished[0][0].toBool(), true);
    QCOMPARE(off.finished[0][1].toString(),
             QString("Larkvane has been successfully removed from your system."));
    const auto lines = log.lines();
    // The first three log lines open the run and record the path and the flag; the last one marks
    // success.
    QCOMPARE(QString::fromStdString(lines.at(0)), QString("INFO === Начало удаления ==="));
    QCOMPARE(QString::fromStdString(lines.at(1)), "INFO install_path: " + path_of(box.install()));
    QCOMPARE(QString::fromStdString(lines.at(2)), QString("INFO remove_settings: False"));
    QCOMPARE(QString::fromStdString(lines.back()),
             QString("INFO === Удаление успешно завершено ==="));

    const larkvane::Localization ru("ru");
    const Outcome on = run_worker(path_of(box.install()), true, &ru);
    QCOMPARE(on.percents, (QList<int>{5, 20, 35, 50, 85, 100}));
    QCOMPARE(on.texts.at(4), QString("Удаление настроек..."));
    QCOMPARE(on.finished[0][1].toString(), QString("Larkvane успешно удалён из системы."));
  }

  // The failing path stops the run during file removal: progress ends at 50 and exactly one
  // unsuccessful finished arrives.
  void a_failing_stage_ends_the_run_with_one_error() {
    ScopedFake scope;
    Sandbox box("worker-fail");
    testing_support::LogCapture log;
    const larkvane::Localization en("en");
    const QString failing = path_of(box.unreadable_path());
    if (failing.isEmpty()) QSKIP("this system reads an overlong name as absent");
    const Outcome failed = run_worker(failing, true, &en);
    QCOMPARE(failed.percents, (QList<int>{5, 20, 35, 50}));
    QCOMPARE(failed.finished.size(), 1);
    QCOMPARE(failed.finished[0][0].toBool(), false);
    QVERIFY(failed.finished[0][1].toString().startsWith("Error: "));
    const auto records = log.records();
    // The last log record is the error, and it carries non-empty details.
    const auto& last = records.back();
    QCOMPARE(last.level, logging::Level::error);
    QCOMPARE(QString::fromStdString(last.message), QString("Ошибка удаления"));
    QVERIFY(!last.details.empty());
  }

  // A null localization makes the worker take the language from the fake's locale, so the first
  // text is the Russian process-ending step.
  void a_worker_without_localization_detects_its_own() {
    ScopedFake scope;
    scope.fake.locale = "ru_RU";
    Sandbox box("worker-loc");
    const Outcome outcome = run_worker(path_of(box.install()), false, nullptr);
    QCOMPARE(outcome.texts.first(), QString("Завершение процессов..."));
  }
};

// One QApplication serves both test objects, which run in turn. qExec returns a failure count, and
// OR-ing the counts gives a nonzero exit if either object had failures.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int status = 0;
  {
    WindowTest window_test;
    status |= QTest::qExec(&window_test, argc, argv);
  }
  {
    WorkerTest worker_test;
    status |= QTest::qExec(&worker_test, argc, argv);
  }
  return status;
}

#include "test_window.moc"
