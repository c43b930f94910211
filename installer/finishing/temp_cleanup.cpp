#include "installer/finishing/temp_cleanup.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/log.h"
#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane::finishing {
namespace {

// Entries of `folder` whose whole name matches `pattern`, letter case as the platform compares
// names. Sorted so that one run's records come in a stable order. A folder that cannot be
// listed has no matches.
std::vector<std::string> matching_names(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  try {
    platform::for_each_entry(folder, [&](std::string_view name, platform::EntryKind) {
      if (platform::name_matches(pattern, name)) names.emplace_back(name);
    });
  } catch (const platform::PlatformError&) {
    return {};
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Single-file deletion of every match: a file in use, read-only or refused, or a match that is
// a folder, simply stays.
void delete_matching_files(const std::string& folder, const std::string& pattern,
                           std::string_view record_prefix) {
  for (const std::string& name : matching_names(folder, pattern)) {
    const std::string path = platform::join(folder, name);
    try {
      platform::delete_file(path);
    } catch (const platform::PlatformError&) {
      continue;
    }
    logging::debug(std::string(record_prefix) + path);
  }
}

// Tree removal that gives up nothing but what it cannot remove; the record follows every
// removal, complete or not, and also when the named entry was a link or a file left alone.
void remove_tree_with_record(const std::string& path, std::string_view record_prefix) {
  platform::remove_tree(path, platform::TreeFailures::ignore);
  logging::debug(std::string(record_prefix) + path);
}

// The names of a folder's entries, or nothing when it cannot be listed (a file, for instance).
std::optional<std::vector<std::string>> try_list(const std::string& folder) {
  try {
    return platform::list_folder(folder);
  } catch (const platform::PlatformError&) {
    return std::nullopt;
  }
}

void remove_logs(const std::string& temp) {
  const std::array<std::string, 3> prefixes{"Ostrel", "Larkvane", std::string(utils::APP_NAME)};
  for (const std::string& prefix : prefixes) {
    for (const char* pattern : {"_Installer*.log", "_Uninstaller*.log"}) {
      delete_matching_files(temp, prefix + pattern, "Удалён лог: ");
    }
  }
}

void remove_dll_caches(const std::string& temp) {
  // Where names ignore letter case the last two name one folder: it goes at the first of them,
  // and the second finds nothing.
  for (const char* name : {"ostrel_dll_cache", "Larkvane_dll_cache", "larkvane_dll_cache"}) {
    const std::string path = platform::join(temp, name);
    if (platform::exists(path)) remove_tree_with_record(path, "Удалён UNC DLL кэш: ");
  }
}

void remove_matplotlib_cache(const std::string& temp) {
  const std::string path = platform::join(temp, "matplotlib");
  if (platform::exists(path)) remove_tree_with_record(path, "Удалён matplotlib кэш: ");
}

void remove_old_scripts(const std::string& temp) {
  for (const char* prefix : {"ostrel", "Larkvane", "larkvane"}) {
    delete_matching_files(temp, std::string(prefix) + "_cleanup_*.cmd", "Удалён batch скрипт: ");
    delete_matching_files(temp, std::string(prefix) + "_cleanup_*.vbs", "Удалён VBS скрипт: ");
  }
}

void remove_models_folder(const std::string& profile) {
  const std::string models = platform::join(profile, "models");
  if (!platform::exists(models)) return;
  const auto entries = try_list(models);
  if (!entries) return;
  // Exactly these names, letter case included, on every platform: a "Cache" may be the
  // user's own.
  const bool only_caches = std::all_of(entries->begin(), entries->end(), [](const auto& name) {
    return name == "cache" || name == ".cache";
  });
  if (only_caches) remove_tree_with_record(models, "Удалена папка models: ");
}

void remove_empty_profile_caches(const std::string& profile) {
  const std::string cache_root = platform::join(profile, ".cache");
  for (const char* name : {"huggingface", "torch"}) {
    const std::string path = platform::join(cache_root, name);
    if (!platform::exists(path)) continue;
    const auto entries = try_list(path);
    if (entries && entries->empty()) remove_tree_with_record(path, "Удалён пустой кэш: ");
  }
}

}  // namespace

void _cleanup_all_temp_files() {
  try {
    const std::string temp = platform::temp_folder();
    const std::string profile = platform::get_env("USERPROFILE").value_or("");

    remove_logs(temp);
    remove_dll_caches(temp);
    remove_matplotlib_cache(temp);
    remove_old_scripts(temp);
    // Without a full profile path the profile rows would name folders relative to whatever the
    // current folder happens to be: they are skipped instead.
    if (platform::is_absolute(profile)) {
      remove_models_folder(profile);
      remove_empty_profile_caches(profile);
    }

    logging::info("Все временные файлы " + std::string(utils::APP_NAME) + " очищены");
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка очистки временных файлов: ") + failure.what());
  } catch (...) {
    logging::warning("Ошибка очистки временных файлов: unknown failure");
  }
}

}  // namespace larkvane::finishing
