// The palette, the style sheet as Qt applies it, and the check box's own tick, rendered offscreen.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include "installer/look/fluent_check_box.h"
#include "installer/look/palette.h"
#include "installer/look/style_sheet.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "support/fake_platform.h"
#include "support/sandbox.h"

using larkvane::FluentCheckBox;
using larkvane::UninstallerWindow;
using larkvane::look::build_style_sheet;
using larkvane::look::Palette;
using larkvane::look::palette_for;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

// One rule of the sheet: its selector and its declarations as name and value pairs, kept in sheet
// order.
struct Rule {
  QString selector;
  QList<QPair<QString, QString>> properties;
};

// The sheet read back as rules, so that its order can be compared without its whitespace.
QList<Rule> parse(const QString& sheet) {
  // Each pass takes the text from at up to the next '{' as the selector and the text up to the
  // following '}' as the declarations; "QLabel { color: red; }" gives selector QLabel and the one
  // pair color, red.
  QList<Rule> rules;
  qsizetype at = 0;
  while (true) {
    const qsizetype open = sheet.indexOf('{', at);
    if (open < 0) break;
    const qsizetype close = sheet.indexOf('}', open);
    Rule rule{sheet.mid(at, open - at).trimmed(), {}};
    // Splitting on ';' leaves an empty piece after the last declaration, which the next line
    // drops.
    for (const QString& declaration : sheet.mid(open + 1, close - open - 1).split(';')) {
      if (declaration.trimmed().isEmpty()) continue;
      // Only the first colon splits name from value; pseudo-states such as ::indicator:hover sit
      // in the selector and never reach this split.
      const qsizetype colon = declaration.indexOf(':');
      rule.properties.append(
          {declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed()});
    }
    rules.append(rule);
    // The next selector starts right after this closing brace.
    at = close + 1;
  }
  return rules;
}

// All three channels at 240 or more, so a slightly antialiased white still counts.
bool whitish(QRgb pixel) {
  return qRed(pixel) >= 240 && qGreen(pixel) >= 240 && qBlue(pixel) >= 240;
}

// A white pixel at (x, y) or one of its eight neighbours: antialiasing may move the brightest
// pixel of a 2.5 px stroke by one.
bool white_near(const QImage& image, int x, int y) {
  // valid() keeps the neighbourhood inside the image at its edges.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (image.valid(x + dx, y + dy) && whitish(image.pixel(x + dx, y + dy))) return true;
    }
  }
  return false;
}

// A check box of the given kind and height, rendered under the sheet of a theme.
template <typename Box>
QImage render_check_box(bool dark, int height, bool checked) {
  // Each call builds its own host, so the checked and unchecked renders and the two box kinds
  // share no state.
  QWidget host;
  host.setStyleSheet(build_style_sheet(palette_for(dark)));
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new Box(QStringLiteral("Remove settings"), &host);
  box->setFixedHeight(height);
  box->setChecked(checked);
  layout->addWidget(box);
  host.resize(260, height);
  // Shown first, so the layout has placed and sized the box before the grab.
  host.show();
  // RGB32 drops alpha, so two renders compare pixel for pixel and colours read as opaque.
  return box->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Checks the palette and the sheet as values and the check box and the window as drawn, each for
// the dark and the light theme.
class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void palette_columns_data();
  void palette_columns();
  void sheet_rules_in_order_data();
  void sheet_rules_in_order();
  void tick_strokes_through_its_three_points_data();
  void tick_strokes_through_its_three_points();
  void tick_goes_at_the_next_paint_after_unchecking();
  void window_renders_its_palette_data();
  void window_renders_its_palette();
};

void LookTest::palette_columns_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QStringList>("roles");
  // Columns in the order compared below: background, text, secondary, accent, border, input,
  // items, bottom; the accent is the same in both themes, and the dark items and bottom colours
  // are equal.
  QTest::newRow("dark") << true << QStringList{"#1e1e1e", "#ffffff", "#888888", "#FF8C00",
                                               "#404040", "#2d2d2d", "#252525", "#252525"};
  QTest::newRow("light") << false << QStringList{"#ffffff", "#1a1a1a", "#666666", "#FF8C00",
                                                 "#e0e0e0", "#f5f5f5", "#f8f8f8", "#f5f5f5"};
}

void LookTest::palette_columns() {
  QFETCH(bool, dark);
  QFETCH(QStringList, roles);
  const Palette p = palette_for(dark);
  // One list comparison reports the whole column on a mismatch.
  QCOMPARE((QStringList{p.bg_color, p.text_color, p.secondary_color, p.accent_color, p.border_color,
                        p.input_bg, p.items_bg, p.bottom_bg}),
           roles);
}

void LookTest::sheet_rules_in_order_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("dark") << true;
  QTest::newRow("light") << false;
}

void LookTest::sheet_rules_in_order() {
  QFETCH(bool, dark);
  const Palette p = palette_for(dark);
  // Shared by every expected rule with a 1 px border in the border colour.
  const QString border = "1px solid " + p.border_color;
  using Props = QList<QPair<QString, QString>>;
  // Compared rule by rule in this exact order, and within each rule the properties must keep their
  // order too.
  const QList<QPair<QString, Props>> expected = {
      {"QMainWindow", {{"background-color", p.bg_color}}},
      {"QWidget",
       {{"background-color", p.bg_color},
        {"color", p.text_color},
        {"font-family", "\"Segoe UI\", \"Segoe UI Variable\", sans-serif"}}},
      {"QLabel", {{"background-color", "transparent"}}},
      {"QLabel#titleLabel",
       {{"font-size", "24px"}, {"font-weight", "600"}, {"color", p.accent_color}}},
      {"QLabel#subtitleLabel",
       {{"font-size", "13px"}, {"color", p.secondary_color}, {"line-height", "1.4"}}},
      {"QLabel#pathLabel", {{"font-size", "11px"}, {"color", p.secondary_color}}},
      {"QLabel#statusLabel", {{"font-size", "13px"}, {"color", p.secondary_color}}},
      {"QLabel#successIcon", {{"font-size", "72px"}, {"color", p.accent_color}}},
      {"QFrame#itemsFrame",
       {{"background-color", p.items_bg}, {"border", border}, {"border-radius", "10px"}}},
      {"QFrame#bottomFrame", {{"background-color", p.bottom_bg}, {"border-top", border}}},
      {"QCheckBox", {{"spacing", "10px"}, {"font-size", "13px"}}},
      {"QCheckBox::indicator",
       {{"width", "20px"},
        {"height", "20px"},
        {"border-radius", "4px"},
        {"border", "2px solid " + p.border_color},
        {"background-color", p.input_bg}}},
      {"QCheckBox::indicator:hover", {{"border-color", p.accent_color}}},
      {"QCheckBox::indicator:checked",
       {{"background-color", p.accent_color}, {"border-color", p.accent_color}}},
      {"QPushButton",
       {{"padding", "10px 24px"},
        {"border-radius", "8px"},
        {"font-size", "13px"},
        {"font-weight", "500"},
        {"background-color", p.input_bg},
        {"color", p.text_color},
        {"border", border},
        {"min-height", "28px"}}},
      {"QPushButton:hover", {{"background-color", p.border_color}}},
      {"QPushButton:disabled", {{"opacity", "0.5"}}},
      {"QPushButton#accentButton",
       {{"background-color", "#FF8C00"},
        {"color", "white"},
        {"border", "none"},
        {"padding", "10px 32px"},
        {"font-weight", "600"}}},
      {"QPushButton#accentButton:hover", {{"background-color", "#ff9500"}}},
      {"QPushButton#accentButton:pressed", {{"background-color", "#e07b00"}}},
      {"QProgressBar",
       {{"border", "none"},
        {"border-radius", "3px"},
        {"background-color", p.input_bg},
        {"min-height", "6px"},
        {"max-height", "6px"}}},
      {"QProgressBar::chunk", {{"border-radius", "3px"}, {"background-color", "#FF8C00"}}},
      {"QLabel#authorCredit",
       {{"font-size", "11px"}, {"font-weight", "400"}, {"color", p.secondary_color}}},
      {"QLabel#logNotice", {{"font-size", "11px"}, {"color", p.secondary_color}}},
      {"QLabel#leftoversLabel", {{"font-size", "13px"}, {"color", p.secondary_color}}},
      {"QPushButton#detailsButton",
       {{"background-color", "transparent"},
        {"border", "none"},
        {"padding", "0px"},
        {"min-height", "0px"},
        {"color", "#FF8C00"}}},
      {"QPushButton#detailsButton:hover", {{"text-decoration", "underline"}}},
      {"QPlainTextEdit#leftoversList",
       {{"background-color", p.input_bg},
        {"border", border},
        {"border-radius", "6px"},
        {"padding", "6px"},
        {"font-size", "12px"}}},
      {"QLabel#logPathLabel", {{"font-size", "11px"}, {"color", p.secondary_color}}},
      {"QPushButton[keyboardFocus=\"true\"]",
       {{"border", "2px solid " + p.text_color}, {"padding", "9px 23px"}}},
      {"QPushButton#accentButton[keyboardFocus=\"true\"]",
       {{"border", "2px solid " + p.text_color}, {"padding", "8px 30px"}}},
      {"QPushButton#detailsButton[keyboardFocus=\"true\"]",
       {{"color", p.text_color}, {"text-decoration", "underline"}}},
  };
  const QList<Rule> rules = parse(build_style_sheet(p));
  // Sizes first, so the loop indexes both lists in range.
  QCOMPARE(rules.size(), expected.size());
  for (qsizetype i = 0; i < rules.size(); ++i) {
    QCOMPARE(rules[i].selector, expected[i].first);
    QCOMPARE(rules[i].properties, expected[i].second);
  }
}

void LookTest::tick_strokes_through_its_three_points_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<int>("height");
  // y0 is the top of the 20 px indicator, (height − 20) / 2 in integer division: 20 gives 0, 25
  // gives 2 rather than 2.5, 30 gives 5.
  QTest::addColumn<int>("y0");
  for (const bool dark : {true, false}) {
    const char* theme = dark ? "dark" : "light";
    QTest::addRow("%s, 20 high", theme) << dark << 20 << 0;
    QTest::addRow("%s, 25 high (rounded down)", theme) << dark << 25 << 2;
    QTest::addRow("%s, 30 high", theme) << dark << 30 << 5;
  }
}

void LookTest::tick_strokes_through_its_three_points() {
  QFETCH(bool, dark);
  QFETCH(int, height);
  QFETCH(int, y0);
  const QImage checked = render_check_box<FluentCheckBox>(dark, height, true);
  QCOMPARE(checked.height(), height);
  // The three tick points, at y0 plus 10, 14 and 7: its start, its lowest point and its end.
  QVERIFY(white_near(checked, 8, y0 + 10));
  QVERIFY(white_near(checked, 12, y0 + 14));
  QVERIFY(white_near(checked, 19, y0 + 7));
  // Between the strokes the checked indicator shows its accent fill, not white.
  QCOMPARE(QColor(checked.pixel(9, y0 + 5)), QColor("#FF8C00"));

  // Unchecked, it is exactly the check box that Qt paints under the sheet; checked, only the
  // tick's pixels differ from it.
  QCOMPARE(render_check_box<FluentCheckBox>(dark, height, false),
           render_check_box<QCheckBox>(dark, height, false));
  // Every pixel that differs from Qt's own checked box must lie within x 5 to 22 and y0+3 to
  // y0+17, around the tick.
  const QImage plain = render_check_box<QCheckBox>(dark, height, true);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < checked.width(); ++x) {
      if (checked.pixel(x, y) == plain.pixel(x, y)) continue;
      QVERIFY2(x >= 5 && x <= 22 && y >= y0 + 3 && y <= y0 + 17,
               qPrintable(QString("pixel %1,%2 changed outside the tick").arg(x).arg(y)));
    }
  }
}

// Unchecking must take the tick out of the very next grab, with no earlier paint left behind.
void LookTest::tick_goes_at_the_next_paint_after_unchecking() {
  QWidget host;
  host.setStyleSheet(build_style_sheet(palette_for(true)));
  auto* box = new FluentCheckBox(QStringLiteral("Remove settings"), &host);
  box->setFixedHeight(20);
  box->setChecked(true);
  host.resize(200, 20);
  host.show();
  // At height 20, y0 is 0, so this is the tick's lowest point.
  QVERIFY(white_near(box->grab().toImage(), 12, 14));
  box->setChecked(false);
  const QImage after = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // After unchecking, that point shows the unchecked indicator's fill, the input background.
  QCOMPARE(QColor(after.pixel(12, 14)), QColor(palette_for(true).input_bg));
}

void LookTest::window_renders_its_palette_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("dark") << true;
  QTest::newRow("light") << false;
}

void LookTest::window_renders_its_palette() {
  QFETCH(bool, dark);
  const Palette p = palette_for(dark);
  testing_support::Sandbox box("look");
  testing_support::ScopedFake scope;
  // 0 asks for the dark theme and 1 for the light one; the window reads it when it is built.
  scope.fake.set_registry_value(RegistryRoot::current_user,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                "AppsUseLightTheme",
                                {RegistryValue::Type::number, dark ? 0u : 1u, {}});
  UninstallerWindow window(QString::fromStdString(box.install()));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Every point below is read from this one image, so its size is checked first.
  QCOMPARE(shot.size(), QSize(550, 420));

  // The colour of the window's picture at a point of one of its widgets.
  const auto colour_at = [&](const char* name, QPoint point) {
    // qFatal rather than QVERIFY, since QVERIFY's return does not fit a lambda that returns a
    // colour; a missing name ends the run.
    auto* widget = window.findChild<QWidget*>(name);
    if (!widget) qFatal("no widget %s", name);
    // Negative coordinates count from the far edge: -8 on a 120 px wide button gives x 112.
    if (point.x() < 0) point.rx() += widget->width();
    if (point.y() < 0) point.ry() += widget->height();
    // mapTo turns the widget point into window coordinates, which are the shot's pixel
    // coordinates.
    return QColor(shot.pixel(widget->mapTo(&window, point))).name();
  };
  auto* accent = window.findChild<QPushButton*>("accentButton");
  auto* items = window.findChild<QFrame*>("itemsFrame");
  auto* bar = window.findChild<QFrame*>("bottomFrame");
  QVERIFY(accent && items && bar);
  // Half the height, so the accent points sit on the button's vertical middle, clear of its
  // rounded corners.
  const int accent_middle = accent->height() / 2;

  // The window's own background, above the title inside the page's margin.
  QCOMPARE(QColor(shot.pixel(5, 5)).name(), QColor(p.bg_color).name());
  // The accent button's fill is the same orange in both themes.
  QCOMPARE(colour_at("accentButton", {8, accent_middle}), QString("#ff8c00"));
  // -8 checks the right end as well, so the fill runs across the whole button.
  QCOMPARE(colour_at("accentButton", {-8, accent_middle}), QString("#ff8c00"));
  // The bottom bar: its fill inside its margins, its top edge the border colour.
  QCOMPARE(colour_at("bottomFrame", {5, -5}), QColor(p.bottom_bg).name());
  // Row 0 is the frame's top border line.
  QCOMPARE(colour_at("bottomFrame", {bar->width() / 2, 0}), QColor(p.border_color).name());
  // The items frame: its fill beside the listed items, its 1 px border on the left edge.
  QCOMPARE(colour_at("itemsFrame", {10, items->height() / 2}), QColor(p.items_bg).name());
  // Column 0 is the 1 px left border; column 10 above is past it and inside the fill.
  QCOMPARE(colour_at("itemsFrame", {0, items->height() / 2}), QColor(p.border_color).name());
  // The ordinary push button: input background inside, border colour round it.
  auto* cancel = window.findChild<QPushButton*>("cancelButton");
  QVERIFY(cancel);
  // Column 6 lies inside the border; column 0 below is the border itself.
  QCOMPARE(QColor(shot.pixel(cancel->mapTo(&window, QPoint(6, cancel->height() / 2)))).name(),
           QColor(p.input_bg).name());
  QCOMPARE(QColor(shot.pixel(cancel->mapTo(&window, QPoint(0, cancel->height() / 2)))).name(),
           QColor(p.border_color).name());
  // The title is drawn in the accent colour.
  auto* title = window.findChild<QLabel*>("titleLabel");
  const QRect title_area(title->mapTo(&window, QPoint(0, 0)), title->size());
  int accent_pixels = 0;
  for (int y = title_area.top(); y <= title_area.bottom(); ++y) {
    for (int x = title_area.left(); x <= title_area.right(); ++x) {
      // Only exact accent pixels count; antialiased glyph edges blend with the background and drop
      // out.
      accent_pixels += QColor(shot.pixel(x, y)) == QColor("#FF8C00");
    }
  }
  // More than 50 such pixels shows the text is drawn in the accent; the count is printed on
  // failure.
  QVERIFY2(accent_pixels > 50, qPrintable(QString::number(accent_pixels)));
}

QTEST_MAIN(LookTest)
#include "test_look.moc"
