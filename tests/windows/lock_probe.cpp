// A second process for the lock tests: "probe" ends with 5 when another holds the uninstall
// lock and 0 when it could take it; "hold-and-vanish" takes it and ends without letting go.
#include <cstdlib>
#include <cstring>

#include "installer/exit_codes.h"
#include "installer/uninstall_lock.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "hold-and-vanish") == 0) {
    auto* never_released = new larkvane::UninstallLock;
    std::_Exit(never_released->busy() ? larkvane::EXIT_ALREADY_RUNNING : 0);
  }
  return larkvane::another_uninstall_running() ? larkvane::EXIT_ALREADY_RUNNING : 0;
}
