#include "installer/finishing/finish_uninstall.h"

#include "installer/finishing/self_delete_script.h"
#include "installer/finishing/temp_cleanup.h"

namespace larkvane::finishing {

void finish_uninstall(const std::string& install_path, SelfDelete self_delete) {
  // The clean-up first, so that it never takes the current run's own script.
  _cleanup_all_temp_files();
  if (self_delete == SelfDelete::allowed) _create_self_delete_script(install_path);
}

}  // namespace larkvane::finishing
