#include "installer/removal/uninstall_engine.h"

namespace larkvane {

void UninstallEngine::_remove_files() {}

}  // namespace larkvane
