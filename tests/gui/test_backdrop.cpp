// The backdrop as the window applies it: at every show, with the dark flag read at construction.
#include <QtTest>

#include "installer/uninstaller/uninstaller_window.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using larkvane::UninstallerWindow;
using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// Read by the window from the current user for the theme; CURRENT_VERSION below is read from the
// local machine for the build.
const char* const PERSONALIZE = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const char* const CURRENT_VERSION = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Stores a number: in the rows below 0 gives the call 20=1 and dark=True, while any nonzero value,
// 1 or 2, gives 20=0 and dark=False.
void set_theme(ScopedFake& scope, std::uint32_t apps_use_light_theme) {
  scope.fake.set_registry_value(RegistryRoot::current_user, PERSONALIZE, "AppsUseLightTheme",
                                {RegistryValue::Type::number, apps_use_light_theme, {}});
}

// Stored as text rather than a number, so a value such as "n/a" can stand for a build that does
// not parse.
void set_build(ScopedFake& scope, const std::string& build) {
  scope.fake.set_registry_value(RegistryRoot::local_machine, CURRENT_VERSION, "CurrentBuildNumber",
                                {RegistryValue::Type::text, 0, build});
}

// "attribute=value" for each DWM call, "composition" for each composition call, in order.
QStringList backdrop_calls(const testing_support::FakeServices& fake, std::size_t composition) {
  QStringList calls;
  for (const auto& call : fake.dwm_calls)
    calls << QString("%1=%2").arg(call.attribute).arg(call.value);
  // Composition entries come after all DWM entries, so the comparisons check how many composition
  // calls happened but not how they interleave with the DWM calls.
  for (std::size_t i = 0; i < composition; ++i) calls << "composition";
  return calls;
}

QStringList log_lines(const LogCapture& log) {
  QStringList lines;
  for (const auto& line : log.lines()) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

class BackdropTest : public QObject {
  Q_OBJECT

 private slots:
  void every_show_applies_the_backdrop_data();
  void every_show_applies_the_backdrop();
  void later_shows_read_the_build_again_but_keep_the_theme();
  void failures_are_logged_and_the_window_shows();
};

// Each row gives the theme value, the build and the DWM calls of one show; rows without the 38=2
// call also expect one composition call per show.
void BackdropTest::every_show_applies_the_backdrop_data() {
  QTest::addColumn<int>("light");
  QTest::addColumn<QString>("build");
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QString>("info");
  const QString dark = "INFO Применён эффект прозрачности (dark=True)";
  const QString light = "INFO Применён эффект прозрачности (dark=False)";
  // 22000 is the lowest build here that adds 38=2; 21999 in the failure cases gets no such call.
  QTest::newRow("dark, Windows 11") << 0 << "22000" << QStringList{"20=1", "38=2"} << dark;
  QTest::newRow("light, Windows 11") << 1 << "22631" << QStringList{"20=0", "38=2"} << light;
  QTest::newRow("dark, Windows 10") << 0 << "19045" << QStringList{"20=1"} << dark;
  QTest::newRow("light, unreadable build") << 2 << "n/a" << QStringList{"20=0"} << light;
}

void BackdropTest::every_show_applies_the_backdrop() {
  QFETCH(int, light);
  QFETCH(QString, build);
  QFETCH(QStringList, calls);
  QFETCH(QString, info);
  Sandbox box("backdrop");
  ScopedFake scope;
  // Both values must be in the fake before the window exists; a theme set after construction is
  // not read again, as the next test shows.
  set_theme(scope, static_cast<std::uint32_t>(light));
  set_build(scope, build.toStdString());
  LogCapture log;
  UninstallerWindow window(QString::fromStdString(box.install()));
  // Construction alone makes no DWM call and leaves the window without a translucent background;
  // all of it waits for a show.
  QVERIFY(scope.fake.dwm_calls.empty());
  QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));

  // Two calls means the 38=2 path: "dark, Windows 11" expects no composition call, "dark, Windows
  // 10" expects one.
  const bool mica = calls.size() == 2;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(backdrop_calls(scope.fake, scope.fake.composition_records.size()),
           calls + (mica ? QStringList{} : QStringList{"composition"}));
  for (const auto& call : scope.fake.dwm_calls) QCOMPARE(call.hwnd, std::uintptr_t(window.winId()));
  // The filter picks the backdrop lines out of everything logged; there must be exactly one per
  // show so far.
  QCOMPARE(log_lines(log).filter("эффект прозрачности"), QStringList{info});

  // A second show event repeats everything, the record included.
  window.hide();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The fake keeps its records across shows, so the list doubles: for "dark, Windows 10" it is
  // 20=1, 20=1, composition, composition.
  QCOMPARE(backdrop_calls(scope.fake, scope.fake.composition_records.size()),
           calls + calls + (mica ? QStringList{} : QStringList{"composition", "composition"}));
  QCOMPARE(log_lines(log).filter("эффект прозрачности"), (QStringList{info, info}));
}

void BackdropTest::later_shows_read_the_build_again_but_keep_the_theme() {
  Sandbox box("backdrop");
  ScopedFake scope;
  set_theme(scope, 0);
  set_build(scope, "19045");
  LogCapture log;
  UninstallerWindow window(QString::fromStdString(box.install()));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.hide();
  // Windows updated and the user switched to the light theme while the window was open.
  set_build(scope, "22000");
  set_theme(scope, 1);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Passing zero leaves only DWM calls: 20=1 from the first show, then 20=1 again (the new theme
  // value 1 is not used) and 38=2 from the new build.
  QCOMPARE(backdrop_calls(scope.fake, 0), (QStringList{"20=1", "20=1", "38=2"}));
  // The one composition call is the first show's; the second show took the 38=2 path instead.
  QCOMPARE(scope.fake.composition_records.size(), std::size_t(1));
  QCOMPARE(log_lines(log).filter("эффект прозрачности"),
           (QStringList{"INFO Применён эффект прозрачности (dark=True)",
                        "INFO Применён эффект прозрачности (dark=True)"}));
}

void BackdropTest::failures_are_logged_and_the_window_shows() {
  // One failure setup and the backdrop log lines it must produce, in order.
  struct Case {
    const char* build;
    bool dwm_present;
    bool composition_present;
    std::int32_t backdrop_result;
    QStringList records;
  };
  const QString info = "INFO Применён эффект прозрачности (dark=True)";
  // A nonzero result for attribute 38 logs nothing extra; a missing composition entry point on
  // build 21999 adds a debug line; a library that cannot load adds a warning; each case still ends
  // with the info line.
  const Case cases[] = {
      {"22000", true, true, std::int32_t(0x80004005), {info}},
      {"21999",
       true,
       false,
       0,
       {"DEBUG Acrylic эффект для Windows 10 недоступен: user32.dll has no entry point "
        "SetWindowCompositionAttribute",
        info}},
      {"22000",
       false,
       true,
       0,
       {"WARNING Не удалось применить эффект прозрачности: dwmapi.dll cannot be loaded", info}},
  };
  for (const auto& c : cases) {
    Sandbox box("backdrop");
    ScopedFake scope;
    set_theme(scope, 0);
    set_build(scope, c.build);
    scope.fake.dwm_present = c.dwm_present;
    scope.fake.composition_present = c.composition_present;
    // Only attribute 38 gets the case's result and every other attribute succeeds; the lambda
    // holds c by reference, and the fake holding it ends with this iteration.
    scope.fake.dwm_result = [&c](const testing_support::FakeServices::DwmCall& call) {
      return call.attribute == 38 ? c.backdrop_result : 0;
    };
    LogCapture log;
    UninstallerWindow window(QString::fromStdString(box.install()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isVisible());
    QStringList backdrop;
    for (const QString& line : log_lines(log)) {
      // Lines with either word are the backdrop records, kept in log order.
      if (line.contains("эффект") || line.contains("Mica")) backdrop << line;
    }
    QCOMPARE(backdrop, c.records);
  }
}

QTEST_MAIN(BackdropTest)
#include "test_backdrop.moc"
