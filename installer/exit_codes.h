// The process exit codes every front end uses (the window's quiet mode, the console program), so
// that a deployment tool reads one meaning from each number.
#pragma once

namespace larkvane {

enum ExitCode : int {
  EXIT_REMOVED = 0,           // everything the uninstall was meant to remove is gone
  EXIT_FAILED = 1,            // the run ended early with the ERROR record
  EXIT_USAGE = 2,             // unknown option, missing value, repeated or empty path
  EXIT_ITEMS_STAYED = 3,      // the run finished, but some items could not be removed
  EXIT_UNSAFE_PATH = 4,       // the install path was refused before anything was removed
  EXIT_ALREADY_RUNNING = 5,   // another uninstall holds the per-user lock
};

}  // namespace larkvane
