#include "installer/removal/uninstall_engine.h"

namespace larkvane {

void UninstallEngine::_remove_registry() {}
void UninstallEngine::_remove_settings() {}

}  // namespace larkvane
