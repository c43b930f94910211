/*
 * Supplies the colour sets that build_style_sheet turns into a sheet: fixed hex colours for the
 * dark and the light theme, and Qt palette references for high contrast. The two fixed sets leave
 * the accent text, hover and pressed fills at the struct's defaults; the system set replaces those
 * three as well.
 */
#include "installer/look/palette.h"

namespace larkvane::look {

Palette palette_for(bool dark) {
  if (dark) {
    return {.bg_color = "#1e1e1e",
            .text_color = "#ffffff",
            .secondary_color = "#888888",
            .accent_color = "#FF8C00",
            .border_color = "#404040",
            .input_bg = "#2d2d2d",
            .items_bg = "#252525",
            .bottom_bg = "#252525"};
  }
  return {.bg_color = "#ffffff",
          .text_color = "#1a1a1a",
          .secondary_color = "#666666",
          .accent_color = "#FF8C00",
          .border_color = "#e0e0e0",
          .input_bg = "#f5f5f5",
          .items_bg = "#f8f8f8",
          .bottom_bg = "#f5f5f5"};
}

// Hover and pressed reuse the highlight itself, so the accent button does not change its fill
// under high contrast.
Palette system_palette() {
  return {.bg_color = "palette(window)",
          .text_color = "palette(window-text)",
          .secondary_color = "palette(window-text)",
          .accent_color = "palette(highlight)",
          .border_color = "palette(window-text)",
          .input_bg = "palette(button)",
          .items_bg = "palette(window)",
          .bottom_bg = "palette(window)",
          .accent_text = "palette(highlighted-text)",
          .accent_hover = "palette(highlight)",
          .accent_pressed = "palette(highlight)"};
}

}  // namespace larkvane::look
