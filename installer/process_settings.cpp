#include "installer/process_settings.h"

#include <string>

#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {

void prepare_process() {
  platform::Services& windows = platform::services();
  if (!windows.windows_present()) return;
  try {
    windows.set_process_dpi_awareness(2);
  } catch (const std::exception&) {
    // The process keeps the system's default awareness.
  }
  try {
    windows.set_app_user_model_id(std::string(utils::APP_NAME) + ".Uninstaller");
  } catch (const std::exception&) {
    // The taskbar then groups the window under the executable's own identity.
  }
}

}  // namespace larkvane
