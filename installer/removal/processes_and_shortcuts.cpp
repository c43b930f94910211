#include "installer/removal/uninstall_engine.h"

namespace larkvane {

void UninstallEngine::_kill_processes() {}
void UninstallEngine::_remove_shortcuts() {}

}  // namespace larkvane
