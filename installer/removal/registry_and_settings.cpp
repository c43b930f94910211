#include <optional>
#include <string>
#include <utility>

#include "installer/install_path.h"
#include "installer/log.h"
#include "installer/removal/environment_locations.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

using platform::RegistryDeleteOutcome;
using platform::RegistryRoot;

platform::RegistryDeletion delete_key(RegistryRoot root, const std::string& key) {
  try {
    return platform::services().registry_delete_key(root, key);
  } catch (const std::exception& failure) {
    return {RegistryDeleteOutcome::failed, failure.what()};
  }
}

// After a removal that passed over its failures: nothing when the folder is gone (or is a link,
// which is left alone on purpose), else the text of what keeps it. What stays is tried once more
// so that the first failure can speak for itself.
std::optional<std::string> why_still_there(const std::string& folder) {
  try {
    if (platform::entry_kind(folder) != platform::EntryKind::folder) return std::nullopt;
    platform::remove_tree(folder, platform::TreeFailures::stop_and_throw);
    return std::nullopt;
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

}  // namespace

void UninstallEngine::_remove_registry() {
  const std::string key = uninstall_key();
  // Where there is no registry at all, no key of ours can have stayed in it.
  const bool registry_present = platform::services().windows_present();
  const auto stayed = [&](const char* hive, const std::string& reason) {
    if (registry_present) _record_leftover(hive + ("\\" + key), reason);
  };

  const auto user = delete_key(RegistryRoot::current_user, key);
  switch (user.outcome) {
    case RegistryDeleteOutcome::deleted:
      logging::info("Удалён ключ реестра HKCU: " + key);
      break;
    case RegistryDeleteOutcome::not_found:
      break;
    case RegistryDeleteOutcome::access_denied:
    case RegistryDeleteOutcome::failed:
      logging::warning("Ошибка удаления ключа HKCU: " + user.error);
      stayed("HKCU", user.error);
      break;
  }

  // Tried whatever the user's hive gave: a per-machine key is independent of it.
  const auto machine = delete_key(RegistryRoot::local_machine, key);
  switch (machine.outcome) {
    case RegistryDeleteOutcome::deleted:
      logging::info("Удалён ключ реестра HKLM: " + key);
      break;
    case RegistryDeleteOutcome::not_found:
      break;
    case RegistryDeleteOutcome::access_denied:
      // A per-user uninstall has no rights there; that is expected, not a fault.
      logging::info("Нет прав на удаление ключа HKLM (нормально для пользовательской установки)");
      stayed("HKLM", machine.error);
      break;
    case RegistryDeleteOutcome::failed:
      logging::warning("Ошибка удаления ключа HKLM: " + machine.error);
      stayed("HKLM", machine.error);
      break;
  }
}

void UninstallEngine::_remove_settings() {
  struct Location {
    const char* variable;
    const char* removed_record;
  };
  const Location locations[] = {
      {"APPDATA", "Удалена папка настроек: "},
      {"LOCALAPPDATA", "Удалена папка данных: "},
  };
  try {
    for (const Location& location : locations) {
      const std::string name(utils::APP_NAME);
      const auto base =
          location_base(location.variable, "папка " + name + " в " + location.variable);
      if (!base) continue;
      const std::string folder = platform::join(*base, name);
      if (!platform::exists(folder)) continue;
      // Whatever can go goes; a folder that is itself a link is left alone, links inside it
      // are removed as links and never followed.
      platform::remove_tree(folder, platform::TreeFailures::ignore);
      logging::info(location.removed_record + folder);
      if (auto reason = why_still_there(folder)) _record_leftover(folder, std::move(*reason));
    }
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка удаления настроек: ") + failure.what());
  }
}

}  // namespace larkvane
