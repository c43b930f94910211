// The eight colour roles of the window's look, one column per app theme.
#pragma once

#include <QString>

namespace larkvane::look {

struct Palette {
  QString bg_color;
  QString text_color;
  QString secondary_color;
  QString accent_color;
  QString border_color;
  QString input_bg;
  QString items_bg;
  QString bottom_bg;
  // Fixed outside the two columns: the accent button's text and its hover and pressed fills.
  QString accent_text = "white";
  QString accent_hover = "#ff9500";
  QString accent_pressed = "#e07b00";
};

// The dark or the light column as a whole; the orange accent is the same in both.
Palette palette_for(bool dark);

// Under a Windows high-contrast theme: every role taken from the system palette (Qt's
// "palette(...)" references), so that the user's own contrast colours apply.
Palette system_palette();

}  // namespace larkvane::look
