/*
 * Reports what an uninstall would touch while deleting nothing. plan_uninstall checks the install
 * path first and, when that path is unsafe, returns with only the refusal filled in. Otherwise it
 * fills each part of the report in turn, catching each part's failure so that one unreadable part
 * does not end the run. Some failures are kept as text in the report, and others are dropped and
 * leave their list empty.
 */
#include "installer/removal/dry_run.h"

#include <exception>

#include "installer/install_path.h"
#include "installer/log.h"
#include "installer/removal/environment_locations.h"
#include "installer/removal/install_path_guard.h"
#include "installer/removal/program_files.h"
#include "installer/removal/shortcut_locations.h"
#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

std::string app_name() { return std::string(utils::APP_NAME); }

// Runs `look` for one part of the report; a failure becomes that part's text.
template <typename T, typename Look>
Answer<T> answer(Look look) {
  // Either value or failure is set. Only std::exception is caught; anything else propagates out of
  // plan_uninstall.
  Answer<T> result;
  try {
    result.value = look();
  } catch (const std::exception& failure) {
    result.failure = failure.what();
  }
  return result;
}

std::vector<std::string> existing_shortcuts() {
  std::vector<std::string> found;
  const std::string shortcut_name = app_name() + ".lnk";
  for (const std::string& folder : desktop_folders()) {
    const std::string shortcut = platform::join(folder, shortcut_name);
    // Each desktop folder that exists and holds a shortcut named after the program adds that
    // shortcut's full path.
    if (platform::exists(folder) && platform::exists(shortcut)) found.push_back(shortcut);
  }
  if (const auto programs = start_menu_root()) {
    // The Start menu folder named after the program counts as one entry, whatever it holds.
    const std::string start_menu = platform::join(*programs, app_name());
    if (platform::exists(start_menu)) found.push_back(start_menu);
    for (const std::string& name : loose_shortcut_names()) {
      const std::string shortcut = platform::join(*programs, name);
      if (platform::exists(shortcut)) found.push_back(shortcut);
    }
  }
  return found;
}

std::vector<std::string> existing_uninstall_keys() {
  std::vector<std::string> found;
  const std::string key = uninstall_key();
  const std::pair<platform::RegistryRoot, const char*> hives[] = {
      {platform::RegistryRoot::current_user, "HKCU\\"},
      {platform::RegistryRoot::local_machine, "HKLM\\"}};
  for (const auto& [root, name] : hives) {
    // Each hive that has the key adds one entry with its prefix, such as "HKCU\" followed by the
    // key, so the list holds zero, one or two entries.
    if (platform::services().registry_key_exists(root, key)) found.push_back(name + key);
  }
  return found;
}

// The file list is the file stage's own; links and spared files are read in one more walk.
void read_installation(DryRunReport& report) {
  const std::string& root = report.install_path;
  report.install_folder_exists = platform::exists(root);
  // A missing folder leaves the counts, sizes and spared name at the report's starting values.
  if (!report.install_folder_exists) return;
  report.spared_name = spared_file_name();

  const PathList files = gather_files(root, report.spared_name);
  report.files = files.size();
  std::string path;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The try covers one file at a time, so a file that vanishes costs only its own size, not the
    // total.
    try {
      report.bytes += platform::file_size(files.full_path(i, path));
    } catch (const platform::PlatformError&) {
      // Gone since the walk: it has no size to add.
    }
  }
  report.folders = gather_folders(root).size();

  platform::walk(root, [&](std::string_view entry, platform::EntryKind kind) {
    const bool link =
        kind == platform::EntryKind::link_to_file || kind == platform::EntryKind::link_to_folder;
    if (link) report.links.emplace_back(entry);
    // A match on the spared name counts only when the entry is a file, so a folder with that name
    // is not listed.
    if (platform::file_name(entry) == report.spared_name && is_file_entry(entry, kind)) {
      report.spared_files.emplace_back(entry);
    }
  });
}

std::vector<std::string> existing_settings_folders() {
  std::vector<std::string> found;
  for (const char* variable : {"APPDATA", "LOCALAPPDATA"}) {
    const auto base = location_base(variable, "папка " + app_name() + " в " + variable);
    // A variable that yields no base is skipped and adds nothing to the list.
    if (!base) continue;
    const std::string folder = platform::join(*base, app_name());
    // A settings folder that is itself a link is left alone by the settings stage.
    if (platform::entry_kind(folder) == platform::EntryKind::folder) found.push_back(folder);
  }
  return found;
}

}  // namespace

DryRunReport plan_uninstall(const std::string& install_path, bool remove_settings) {
  DryRunReport report;
  report.install_path = install_path;
  report.remove_settings = remove_settings;
  logging::info("=== Пробный запуск удаления: ничего не удаляется ===");
  logging::info("install_path: " + install_path);
  logging::info(std::string("remove_settings: ") + (remove_settings ? "True" : "False"));

  report.refusal = unsafe_install_path_reason(install_path);
  if (report.refusal) {
    logging::error("Отказ: небезопасная папка установки",
                   {"dry_run", "UnsafeInstallPath", *report.refusal});
    // Returning here leaves every other part of the report at its starting value.
    return report;
  }

  report.processes = answer<std::vector<std::uint32_t>>(
      [] { return platform::services().running_processes(app_name() + ".exe"); });
  auto shortcuts = answer<std::vector<std::string>>(existing_shortcuts);
  // A failed shortcut lookup is dropped: its text is lost and the list stays empty.
  if (shortcuts.value) report.shortcuts = std::move(*shortcuts.value);
  report.registry_keys = answer<std::vector<std::string>>(existing_uninstall_keys);
  try {
    read_installation(report);
  } catch (const std::exception& failure) {
    // Counts gathered before the failure stay in the report, so it can hold partial totals beside
    // the message.
    report.unreadable = failure.what();
    logging::warning("Пробный запуск: папку установки не удалось прочитать: " +
                     std::string(failure.what()));
  }
  // Settings folders are looked up only when the run would remove them.
  if (remove_settings) {
    auto settings = answer<std::vector<std::string>>(existing_settings_folders);
    if (settings.value) report.settings_folders = std::move(*settings.value);
  }
  report.temp_files = answer<std::vector<finishing::CleanupMatch>>(finishing::temp_cleanup_matches);
  if (report.temp_files.value) {
    // The log this run holds open matches the log rows, but no clean-up can delete it.
    const std::string own_log = platform::normal_form(logging::log_file_path());
    std::erase_if(*report.temp_files.value, [&](const finishing::CleanupMatch& match) {
      // Both sides are compared in normal form with same_name, so two spellings of the same path
      // still match.
      return platform::same_name(platform::normal_form(match.path), own_log);
    });
  }

  // Logs the totals whether or not the installation could be read; after a read failure they may
  // be zero or partial.
  logging::info("Пробный запуск: файлов для удаления " + std::to_string(report.files) + ", папок " +
                std::to_string(report.folders) + ", байт " + std::to_string(report.bytes));
  return report;
}

}  // namespace larkvane
