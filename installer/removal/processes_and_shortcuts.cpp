#include <chrono>

#include "installer/log.h"
#include "installer/removal/environment_locations.h"
#include "installer/removal/shortcut_locations.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

constexpr std::chrono::seconds TERMINATION_TIMEOUT{10};

std::string app_name() { return std::string(utils::APP_NAME); }

bool same_folder(const std::string& a, const std::string& b) {
  return platform::same_name(platform::normal_form(a), platform::normal_form(b));
}

// "['a', 'b']", the form in which the Start-menu contents have always been logged.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'' + names[i] + '\'';
  }
  return out + "]";
}

std::string below(std::string folder, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) folder = platform::join(folder, name);
  return folder;
}

}  // namespace

std::vector<std::string> desktop_folders() {
  std::vector<std::string> desktop_paths;
  if (const auto profile = location_base("USERPROFILE", "рабочий стол профиля")) {
    desktop_paths.push_back(platform::join(*profile, "Desktop"));
  }
  try {
    const std::string shell_desktop = platform::services().shell_desktop_folder();
    if (!shell_desktop.empty()) {
      bool known = false;
      for (const std::string& folder : desktop_paths)
        known = known || same_folder(folder, shell_desktop);
      if (!known) desktop_paths.push_back(shell_desktop);
    }
  } catch (const std::exception& failure) {
    logging::warning(std::string("Shell API для Desktop не сработал: ") + failure.what());
  }
  return desktop_paths;
}

std::optional<std::string> start_menu_root() {
  const auto appdata = location_base("APPDATA", "ярлыки меню Пуск");
  if (!appdata) return std::nullopt;
  return below(*appdata, {"Microsoft", "Windows", "Start Menu", "Programs"});
}

std::vector<std::string> loose_shortcut_names() {
  return {app_name() + ".lnk", "Удалить " + app_name() + ".lnk",
          "Uninstall " + app_name() + ".lnk"};
}

void UninstallEngine::_kill_processes() {
  const std::string image = app_name() + ".exe";
  try {
    // By its full path: a bare "taskkill" could be found in the current or install folder.
    const std::string taskkill = platform::system_program("taskkill.exe");
    platform::services().run_hidden_waited({taskkill, "/F", "/IM", image}, TERMINATION_TIMEOUT);
    logging::info("Процессы " + app_name() + " завершены");
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка завершения процессов: ") + failure.what());
  }
}

void UninstallEngine::_remove_shortcuts() {
  const std::string shortcut_name = app_name() + ".lnk";

  // Block 1: the desktop shortcut. Only the shell query and each deletion are guarded; an
  // existence test that fails for another reason than absence ends the run.
  for (const std::string& folder : desktop_folders()) {
    if (!platform::exists(folder)) continue;
    const std::string shortcut = platform::join(folder, shortcut_name);
    if (!platform::exists(shortcut)) continue;
    try {
      platform::delete_file(shortcut);
      logging::info("Удалён ярлык: " + shortcut);
    } catch (const std::exception& failure) {
      logging::warning("Не удалось удалить ярлык: " + shortcut + ": " + failure.what());
      _record_leftover(shortcut, failure.what());
    }
  }

  const auto programs = start_menu_root();
  if (!programs) return;
  const std::string start_menu = platform::join(*programs, app_name());

  // Block 2: the program folder, under one guard.
  bool removing = false;
  try {
    if (platform::exists(start_menu)) {
      try {
        logging::info("Содержимое папки меню Пуск: " +
                      quoted_list(platform::list_folder(start_menu)));
      } catch (const std::exception&) {
        // The listing is for the log only; the removal goes on without it.
      }
      // Stops at the first failure; a link is removed as a link and never followed.
      removing = true;
      platform::remove_tree(start_menu, platform::TreeFailures::stop_and_throw);
      logging::info("Удалена папка меню Пуск: " + start_menu);
    }
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка удаления папки из меню Пуск: ") + failure.what());
    if (removing) _record_leftover(start_menu, failure.what());
  }

  // Block 3: the loose shortcuts, in order, under one guard.
  try {
    for (const std::string& name : loose_shortcut_names()) {
      const std::string shortcut_path = platform::join(*programs, name);
      if (!platform::exists(shortcut_path)) continue;
      try {
        platform::delete_file(shortcut_path);
        logging::info("Удалён отдельный ярлык: " + shortcut_path);
      } catch (const std::exception& failure) {
        logging::warning("Не удалось удалить: " + shortcut_path + ": " + failure.what());
        _record_leftover(shortcut_path, failure.what());
      }
    }
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка удаления отдельных ярлыков: ") + failure.what());
  }
}

}  // namespace larkvane
