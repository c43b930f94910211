// The one style sheet of the window, filled from a palette. It is set once on the window and
// reaches every child, the message boxes that the window parents included.
#pragma once

#include <QString>

#include "installer/look/palette.h"

namespace larkvane::look {

QString build_style_sheet(const Palette& palette);

}  // namespace larkvane::look
