#include "installer/uninstall_lock.h"

#include <chrono>
#include <exception>
#include <string>

#include "installer/log.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

// Long enough for a starting instance to take and drop the lock while it looks, far too short
// for a user to notice.
constexpr std::chrono::milliseconds GRACE{500};

std::string lock_name() { return std::string(utils::APP_NAME) + ".Uninstaller"; }

}  // namespace

UninstallLock::UninstallLock() {
  try {
    lock_ = platform::SessionLock::try_acquire(lock_name(), GRACE);
    busy_ = lock_ == nullptr;
  } catch (const std::exception& failure) {
    logging::warning(std::string("Не удалось взять блокировку удаления, проверка второго "
                                 "экземпляра пропущена: ") +
                     failure.what());
  }
}

bool another_uninstall_running() {
  const UninstallLock probe;
  if (!probe.busy()) return false;
  logging::warning("Удаление уже выполняется в другом процессе; этот экземпляр завершается");
  return true;
}

}  // namespace larkvane
