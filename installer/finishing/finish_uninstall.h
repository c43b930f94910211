// What follows a finished uninstall, whichever front end ran it: the Close button of the window,
// its quiet mode and the console program all finish through here.
#pragma once

#include <string>

namespace larkvane::finishing {

enum class SelfDelete { allowed, skipped };

// The temporary-file clean-up, then, in packaged mode and unless `self_delete` is skipped, the
// self-delete script for `install_path`. Never throws; each step logs its own failure.
void finish_uninstall(const std::string& install_path,
                      SelfDelete self_delete = SelfDelete::allowed);

}  // namespace larkvane::finishing
