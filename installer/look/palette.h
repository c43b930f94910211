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
};

// The dark or the light column as a whole; the orange accent is the same in both.
Palette palette_for(bool dark);

}  // namespace larkvane::look
