// One uninstall at a time for the user: every run of the engine holds this lock for its whole
// length, whichever front end started it, and a front end that starts while another process
// uninstalls says so and ends before it shows anything else.
#pragma once

#include <memory>

#include "installer/windows_platform.h"

namespace larkvane {

class UninstallLock {
 public:
  // Takes the lock, waiting a moment for a holder that is only looking (a starting front end).
  // A lock that cannot be made at all is logged as a WARNING and does not stop the uninstall:
  // the user must still be able to remove the product. Never throws.
  UninstallLock();

  // Another process is uninstalling: nothing may be removed now.
  bool busy() const { return busy_; }

 private:
  std::unique_ptr<platform::SessionLock> lock_;
  bool busy_ = false;
};

// Asked by a front end at start: true when another uninstall is running, after the WARNING
// record that says the new instance ends. Never throws.
bool another_uninstall_running();

}  // namespace larkvane
