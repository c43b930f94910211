// The complete page after an uninstall that left something behind, in both languages: the
// count line and the details button appear only then, and the details dialog lists the items and
// the log's path and opens the log.
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "installer/localization.h"
#include "installer/pages/complete_page.h"
#include "installer/pages/leftovers_dialog.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "support/fake_platform.h"
#include "support/locked_folders.h"
#include "support/sandbox.h"

using larkvane::CompletePage;
using larkvane::Leftovers;
using larkvane::LeftoversDialog;
using larkvane::UninstallerWindow;
using testing_support::LockedFolders;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// Queues a click on the confirmation box's Yes button for the next event-loop pass; it must be
// queued before the click that opens the box, since that click does not return while the modal box
// runs its own loop.
void answer_yes() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    // The Yes button is found by its object name, and the box must already be the active modal
    // widget when the timer fires.
    box->findChild<QPushButton*>("confirmYes")->click();
  });
}

// Receives the URL that "Open log" hands to the desktop services instead of a real viewer.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Each URL handed to open, in the order received.
  QList<QUrl> urls;

 public slots:
  // The slot name must match the "open" given to setUrlHandler, which invokes it by that name.
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

class CompletePageTest : public QObject {
  Q_OBJECT

 private slots:
  void the_page_says_what_stayed_only_when_something_did_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("something_stays");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("button");
    // The clean rows leave line and button empty, since the test compares them only when something
    // stays.
    QTest::newRow("en, an item stayed") << "en_US" << true << "1 items could not be removed."
                                        << "Show details";
    QTest::newRow("ru, an item stayed") << "ru_RU" << true << "Не удалось удалить элементов: 1."
                                        << "Подробнее";
    QTest::newRow("en, clean") << "en_US" << false << ""
                               << "";
    QTest::newRow("ru, clean") << "ru_RU" << false << ""
                               << "";
  }

  void the_page_says_what_stayed_only_when_something_did() {
    QFETCH(QString, locale);
    QFETCH(bool, something_stays);
    QFETCH(QString, line);
    QFETCH(QString, button);
    ScopedFake scope;
    scope.fake.locale = locale.toStdString();
    scope.fake.desktop_folder = "";
    Sandbox box("complete page");
    box.file("install/Uninstall.exe");
    box.file("install/held/model.bin");
    // Set up on this thread before the worker starts, whose thread takes the same rights.
    LockedFolders locks(box.path("probe"));
    // The leftover case depends on the held folder refusing changes, so where the permission bits
    // cannot be held the test is skipped.
    if (!locks.hold()) QSKIP("permission bits do not hold here");
    // Only in these rows is the held folder locked, so model.bin survives and the page counts one
    // item.
    if (something_stays) locks.no_changes(box.path("install/held"));

    UninstallerWindow window(QString::fromStdString(box.install()));
    window.show();
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    // Page 2 is the complete page; the worker gets up to 20 s to reach it.
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);

    CompletePage* page = window.complete_page;
    // The title and text stay what they are; the success notification is not changed either.
    QCOMPARE(page->title_label->text(), QString::fromStdString(window.loc.tr("complete_title")));
    QCOMPARE(page->desc_label->text(), QString::fromStdString(window.loc.tr("complete_desc")));
    // isVisibleTo checks against the page, so the result does not depend on the window's own
    // state.
    QCOMPARE(page->leftovers_label->isVisibleTo(page), something_stays);
    QCOMPARE(page->details_btn->isVisibleTo(page), something_stays);
    if (something_stays) {
      QCOMPARE(page->leftovers_label->text(), line);
      QCOMPARE(page->leftovers_label->objectName(), QString("leftoversLabel"));
      QCOMPARE(page->details_btn->text(), button);
      QVERIFY(page->details_btn->isFlat());
      QVERIFY(page->leftovers_label->y() > page->desc_label->y());
    }
  }

  void the_details_dialog_lists_the_items_and_the_log_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QString>("log_line");
    QTest::addColumn<QString>("open_log");
    // With the 1200 items added in the test, 1000 are listed and this line counts the other 200.
    QTest::newRow("en") << "en"
                        << "Items that could not be removed"
                        << "... and 200 more"
                        << " (contents unknown): "
                        << "Log file: "
                        << "Open log";
    QTest::newRow("ru") << "ru"
                        << "Не удалось удалить"
                        << "... и ещё 200"
                        << " (содержимое неизвестно): "
                        << "Журнал: "
                        << "Открыть журнал";
  }

  void the_details_dialog_lists_the_items_and_the_log() {
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, more);
    QFETCH(QString, unknown);
    QFETCH(QString, log_line);
    QFETCH(QString, open_log);
    // The language code goes straight to the localization, without the fake's locale.
    const larkvane::Localization loc(lang.toStdString());
    Leftovers leftovers;
    // The true flag marks the contents as unknown, which changes the text between path and error
    // in the list.
    leftovers.add({"C:\\Larkvane\\locked", "[WinError 5] Access is denied", true});
    // 1199 more files, 1200 items in all.
    for (int i = 1; i < 1200; ++i) {
      leftovers.add({"C:\\Larkvane\\f" + std::to_string(i) + ".bin",
                     "[WinError 32] The process cannot access the file", false});
    }
    const QString log_path = "C:\\Users\\Иван\\AppData\\Local\\Temp\\Larkvane_Uninstaller.log";
    CompletePage page(loc);
    page.show_leftovers(leftovers, log_path);
    page.show();
    QTest::mouseClick(page.details_btn, Qt::LeftButton);

    LeftoversDialog* dialog = page.details_dialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), title);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QVERIFY(dialog->items_view->isReadOnly());
    QVERIFY(dialog->items_view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Items are separated by blank lines, so the split gives 1001 parts: 1000 items and the
    // closing count line.
    const QStringList lines = dialog->items_view->toPlainText().split("\n\n");
    QCOMPARE(lines.size(), 1001);
    QCOMPARE(lines.first(), "C:\\Larkvane\\locked" + unknown + "[WinError 5] Access is denied");
    // Index 999 is f999 because index 0 holds the locked item; plain items use ": " between path
    // and error.
    QCOMPARE(lines.at(999),
             QString("C:\\Larkvane\\f999.bin: [WinError 32] The process cannot access the file"));
    QCOMPARE(lines.last(), more);
    QCOMPARE(dialog->log_label->text(), log_line + log_path);
    QVERIFY(dialog->log_label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    UrlCatcher catcher;
    // Until unset, file URLs opened through the desktop services go to catcher.open instead of a
    // viewer; the handler is removed right after the click so nothing later is redirected.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QCOMPARE(dialog->open_log_btn->text(), open_log);
    QTest::mouseClick(dialog->open_log_btn, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    // Exactly one URL, the log path as a local-file URL.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(log_path)});

    QTest::mouseClick(dialog->close_btn, Qt::LeftButton);
    // QTRY_VERIFY polls, as the dialog may go away only after the event loop runs.
    QTRY_VERIFY(page.details_dialog() == nullptr);
  }

  void a_new_attempt_forgets_the_last_ones_list() {
    ScopedFake scope;
    Sandbox box("complete page again");
    box.file("install/Uninstall.exe");
    UninstallerWindow window(QString::fromStdString(box.install()));
    Leftovers leftovers;
    leftovers.add({"HKLM\\Software\\Larkvane", "[WinError 5] Access is denied", false});
    // A list from an earlier attempt, put on the page directly before this run starts.
    window.complete_page->show_leftovers(leftovers, "Larkvane_Uninstaller.log");
    QVERIFY(window.complete_page->leftovers_label->isVisibleTo(window.complete_page));
    answer_yes();
    QTest::mouseClick(window.action_btn, Qt::LeftButton);
    // Checked straight after the click, before the worker ends: starting a new attempt hides the
    // old count at once.
    QVERIFY(!window.complete_page->leftovers_label->isVisibleTo(window.complete_page));
    QTRY_COMPARE_WITH_TIMEOUT(window.current_page, 2, 20000);
    // Nothing is locked in this run, so the finished page shows no details button.
    QVERIFY(!window.complete_page->details_btn->isVisibleTo(window.complete_page));
  }
};

QTEST_MAIN(CompletePageTest)
#include "test_complete_page.moc"
