// Whether this program was built as the installed, packaged executable. A unit of its own, so
// that a test build can link the packaged answer into one program beside the development ones.
#include "installer/windows_platform.h"

#ifndef LARKVANE_PACKAGED
#define LARKVANE_PACKAGED 0
#endif

namespace platform {

bool built_as_packaged() { return LARKVANE_PACKAGED != 0; }

}  // namespace platform
