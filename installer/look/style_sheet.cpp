/*
 * Builds the window's Qt style sheet text from a Palette, appending each rule as a selector block
 * with one "name: value;" line per property, in a fixed order. Among rules of equal specificity
 * the later one wins, so the object-name and state rules that follow the general QWidget, QLabel
 * and QPushButton rules refine them. Their selectors only apply to widgets given the matching
 * object names, such as titleLabel or accentButton, or the keyboardFocus property.
 */
#include "installer/look/style_sheet.h"

#include <initializer_list>
#include <utility>

namespace larkvane::look {
namespace {

using Property = std::pair<const char*, QString>;

// add_rule(s, "QLabel", {{"color", "#fff"}}) appends "QLabel {\n    color: #fff;\n}\n"; values are
// written as given, unescaped, and an empty list still gives an empty block.
void add_rule(QString& sheet, const char* selector, std::initializer_list<Property> properties) {
  sheet += QLatin1String(selector);
  sheet += QLatin1String(" {\n");
  for (const auto& [name, value] : properties) {
    sheet += QLatin1String("    ") + QLatin1String(name) + QLatin1String(": ") + value +
             QLatin1String(";\n");
  }
  sheet += QLatin1String("}\n");
}

}  // namespace

QString build_style_sheet(const Palette& p) {
  // One border text shared by the frames, the buttons and the leftovers list, so all of them
  // follow the palette's border colour.
  const QString solid_border = QStringLiteral("1px solid ") + p.border_color;
  QString sheet;
  add_rule(sheet, "QMainWindow", {{"background-color", p.bg_color}});
  // Every widget takes the background, text colour and font, the labels and frames below included,
  // unless a later rule overrides them.
  add_rule(sheet, "QWidget",
           {{"background-color", p.bg_color},
            {"color", p.text_color},
            {"font-family", QStringLiteral("\"Segoe UI\", \"Segoe UI Variable\", sans-serif")}});
  // A label would otherwise paint the QWidget background over a frame of another colour, such as
  // the items frame.
  add_rule(sheet, "QLabel", {{"background-color", "transparent"}});
  add_rule(sheet, "QLabel#titleLabel",
           {{"font-size", "24px"}, {"font-weight", "600"}, {"color", p.accent_color}});
  add_rule(sheet, "QLabel#subtitleLabel",
           {{"font-size", "13px"}, {"color", p.secondary_color}, {"line-height", "1.4"}});
  add_rule(sheet, "QLabel#pathLabel", {{"font-size", "11px"}, {"color", p.secondary_color}});
  add_rule(sheet, "QLabel#statusLabel", {{"font-size", "13px"}, {"color", p.secondary_color}});
  add_rule(sheet, "QLabel#successIcon", {{"font-size", "72px"}, {"color", p.accent_color}});
  add_rule(sheet, "QFrame#itemsFrame",
           {{"background-color", p.items_bg}, {"border", solid_border}, {"border-radius", "10px"}});
  add_rule(sheet, "QFrame#bottomFrame",
           {{"background-color", p.bottom_bg}, {"border-top", solid_border}});
  add_rule(sheet, "QCheckBox", {{"spacing", "10px"}, {"font-size", "13px"}});
  // The indicator is 20 by 20 pixels, the size FluentCheckBox assumes when it strokes its tick.
  add_rule(sheet, "QCheckBox::indicator",
           {{"width", "20px"},
            {"height", "20px"},
            {"border-radius", "4px"},
            {"border", QStringLiteral("2px solid ") + p.border_color},
            {"background-color", p.input_bg}});
  add_rule(sheet, "QCheckBox::indicator:hover", {{"border-color", p.accent_color}});
  // The checked indicator is filled with the accent; its tick is drawn by FluentCheckBox, not by
  // the sheet.
  add_rule(sheet, "QCheckBox::indicator:checked",
           {{"background-color", p.accent_color}, {"border-color", p.accent_color}});
  add_rule(sheet, "QPushButton",
           {{"padding", "10px 24px"},
            {"border-radius", "8px"},
            {"font-size", "13px"},
            {"font-weight", "500"},
            {"background-color", p.input_bg},
            {"color", p.text_color},
            {"border", solid_border},
            {"min-height", "28px"}});
  add_rule(sheet, "QPushButton:hover", {{"background-color", p.border_color}});
  add_rule(sheet, "QPushButton:disabled", {{"opacity", "0.5"}});
  // The accent button drops the border that the general QPushButton rule gives it and widens its
  // padding.
  add_rule(sheet, "QPushButton#accentButton",
           {{"background-color", p.accent_color},
            {"color", p.accent_text},
            {"border", "none"},
            {"padding", "10px 32px"},
            {"font-weight", "600"}});
  add_rule(sheet, "QPushButton#accentButton:hover", {{"background-color", p.accent_hover}});
  add_rule(sheet, "QPushButton#accentButton:pressed", {{"background-color", p.accent_pressed}});
  add_rule(sheet, "QProgressBar",
           {{"border", "none"},
            {"border-radius", "3px"},
            {"background-color", p.input_bg},
            {"min-height", "6px"},
            {"max-height", "6px"}});
  add_rule(sheet, "QProgressBar::chunk",
           {{"border-radius", "3px"}, {"background-color", p.accent_color}});
  add_rule(sheet, "QLabel#authorCredit",
           {{"font-size", "11px"}, {"font-weight", "400"}, {"color", p.secondary_color}});
  // The welcome page's line that says the log file could not be made: as the path line.
  add_rule(sheet, "QLabel#logNotice", {{"font-size", "11px"}, {"color", p.secondary_color}});
  // What an uninstall left behind: the complete page's line and its link-like button, and the
  // list's dialog.
  add_rule(sheet, "QLabel#leftoversLabel", {{"font-size", "13px"}, {"color", p.secondary_color}});
  // Padding and minimum height are zeroed so that this button sits in the text like a link.
  add_rule(sheet, "QPushButton#detailsButton",
           {{"background-color", "transparent"},
            {"border", "none"},
            {"padding", "0px"},
            {"min-height", "0px"},
            {"color", p.accent_color}});
  add_rule(sheet, "QPushButton#detailsButton:hover", {{"text-decoration", "underline"}});
  add_rule(sheet, "QPlainTextEdit#leftoversList",
           {{"background-color", p.input_bg},
            {"border", solid_border},
            {"border-radius", "6px"},
            {"padding", "6px"},
            {"font-size", "12px"}});
  add_rule(sheet, "QLabel#logPathLabel", {{"font-size", "11px"}, {"color", p.secondary_color}});
  // A ring for the button that has keyboard focus (the property `keyboardFocus`, set only when
  // focus came by the keyboard), in the text colour; the padding gives back the border's width,
  // so nothing moves. The sheet's button rules hide the style's own focus frame; the check box
  // keeps its own.
  const QString focus_border = QStringLiteral("2px solid ") + p.text_color;
  // A plain button has a 1px border and 10px 24px of padding; the 2px ring takes one pixel more on
  // each side, so the padding drops to 9px 23px and the outer size stays the same.
  add_rule(sheet, "QPushButton[keyboardFocus=\"true\"]",
           {{"border", focus_border}, {"padding", "9px 23px"}});
  // The accent button has no border, so the whole 2px ring comes out of its padding: 10px 32px
  // becomes 8px 30px.
  add_rule(sheet, "QPushButton#accentButton[keyboardFocus=\"true\"]",
           {{"border", focus_border}, {"padding", "8px 30px"}});
  // The details button has neither border nor padding to trade, so focus shows as text colour and
  // underline instead of a ring.
  add_rule(sheet, "QPushButton#detailsButton[keyboardFocus=\"true\"]",
           {{"color", p.text_color}, {"text-decoration", "underline"}});
  return sheet;
}

}  // namespace larkvane::look
