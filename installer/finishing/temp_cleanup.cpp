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

// What a row is called in a report, and the record the clean-up writes once it has removed one.
struct Row {
  const char* kind;
  const char* record_prefix;
};
constexpr Row LOG{"log", "Удалён лог: "};
constexpr Row DLL_CACHE{"dll_cache", "Удалён UNC DLL кэш: "};
constexpr Row MATPLOTLIB_CACHE{"matplotlib_cache", "Удалён matplotlib кэш: "};
constexpr Row BATCH_SCRIPT{"batch_script", "Удалён batch скрипт: "};
constexpr Row VBS_SCRIPT{"vbs_script", "Удалён VBS скрипт: "};
constexpr Row MODELS_FOLDER{"models_folder", "Удалена папка models: "};
constexpr Row EMPTY_CACHE{"empty_cache", "Удалён пустой кэш: "};

// The two ways of removal. The rows decide what to remove; this decides whether it goes.
class Removal {
 public:
  virtual ~Removal() = default;
  // Single-file deletion: a file in use, read-only or refused, or a match that is a folder,
  // simply stays.
  virtual void single_file(const std::string& path, const Row& row) = 0;
  // Tree removal that gives up nothing but what it cannot remove.
  virtual void tree(const std::string& path, const Row& row) = 0;
};

class RealRemoval final : public Removal {
 public:
  void single_file(const std::string& path, const Row& row) override {
    try {
      platform::delete_file(path);
    } catch (const platform::PlatformError&) {
      return;
    }
    logging::debug(std::string(row.record_prefix) + path);
  }
  // The record follows every removal, complete or not, and also when the named entry was a link
  // or a file left alone.
  void tree(const std::string& path, const Row& row) override {
    platform::remove_tree(path, platform::TreeFailures::ignore);
    logging::debug(std::string(row.record_prefix) + path);
  }
};

// Notes what would go. Where names ignore letter case two names of a row can be one entry,
// which a real pass removes at the first: it is noted once.
class NotedRemoval final : public Removal {
 public:
  std::vector<CleanupMatch> matches;
  void single_file(const std::string& path, const Row& row) override { note(path, row); }
  void tree(const std::string& path, const Row& row) override { note(path, row); }

 private:
  void note(const std::string& path, const Row& row) {
    for (const CleanupMatch& match : matches) {
      if (platform::same_name(match.path, path)) return;
    }
    matches.push_back({path, row.kind});
  }
};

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

void remove_matching_files(Removal& removal, const std::string& folder, const std::string& pattern,
                           const Row& row) {
  for (const std::string& name : matching_names(folder, pattern)) {
    removal.single_file(platform::join(folder, name), row);
  }
}

// The names of a folder's entries, or nothing when it cannot be listed (a file, for instance).
std::optional<std::vector<std::string>> try_list(const std::string& folder) {
  try {
    return platform::list_folder(folder);
  } catch (const platform::PlatformError&) {
    return std::nullopt;
  }
}

void remove_logs(Removal& removal, const std::string& temp) {
  const std::array<std::string, 3> prefixes{"Ostrel", "Larkvane", std::string(utils::APP_NAME)};
  for (const std::string& prefix : prefixes) {
    for (const char* pattern : {"_Installer*.log", "_Uninstaller*.log"}) {
      remove_matching_files(removal, temp, prefix + pattern, LOG);
    }
  }
}

void remove_dll_caches(Removal& removal, const std::string& temp) {
  // Where names ignore letter case the last two name one folder: it goes at the first of them,
  // and the second finds nothing.
  for (const char* name : {"ostrel_dll_cache", "Larkvane_dll_cache", "larkvane_dll_cache"}) {
    const std::string path = platform::join(temp, name);
    if (platform::exists(path)) removal.tree(path, DLL_CACHE);
  }
}

void remove_matplotlib_cache(Removal& removal, const std::string& temp) {
  const std::string path = platform::join(temp, "matplotlib");
  if (platform::exists(path)) removal.tree(path, MATPLOTLIB_CACHE);
}

void remove_old_scripts(Removal& removal, const std::string& temp) {
  for (const char* prefix : {"ostrel", "Larkvane", "larkvane"}) {
    remove_matching_files(removal, temp, std::string(prefix) + "_cleanup_*.cmd", BATCH_SCRIPT);
    remove_matching_files(removal, temp, std::string(prefix) + "_cleanup_*.vbs", VBS_SCRIPT);
  }
}

void remove_models_folder(Removal& removal, const std::string& profile) {
  const std::string models = platform::join(profile, "models");
  if (!platform::exists(models)) return;
  const auto entries = try_list(models);
  if (!entries) return;
  // Exactly these names, letter case included, on every platform: a "Cache" may be the
  // user's own.
  const bool only_caches = std::all_of(entries->begin(), entries->end(), [](const auto& name) {
    return name == "cache" || name == ".cache";
  });
  if (only_caches) removal.tree(models, MODELS_FOLDER);
}

void remove_empty_profile_caches(Removal& removal, const std::string& profile) {
  const std::string cache_root = platform::join(profile, ".cache");
  for (const char* name : {"huggingface", "torch"}) {
    const std::string path = platform::join(cache_root, name);
    if (!platform::exists(path)) continue;
    const auto entries = try_list(path);
    if (entries && entries->empty()) removal.tree(path, EMPTY_CACHE);
  }
}

// Every row in its order. Throws when the temporary folder is unusable or an existence test
// fails for another reason than absence.
void clean_rows(Removal& removal) {
  const std::string temp = platform::temp_folder();
  const std::string profile = platform::get_env("USERPROFILE").value_or("");

  remove_logs(removal, temp);
  remove_dll_caches(removal, temp);
  remove_matplotlib_cache(removal, temp);
  remove_old_scripts(removal, temp);
  // Without a full profile path the profile rows would name folders relative to whatever the
  // current folder happens to be: they are skipped instead.
  if (platform::is_absolute(profile)) {
    remove_models_folder(removal, profile);
    remove_empty_profile_caches(removal, profile);
  }
}

}  // namespace

std::vector<CleanupMatch> temp_cleanup_matches() {
  NotedRemoval noted;
  clean_rows(noted);
  return std::move(noted.matches);
}

void _cleanup_all_temp_files() {
  try {
    RealRemoval real;
    clean_rows(real);
    logging::info("Все временные файлы " + std::string(utils::APP_NAME) + " очищены");
  } catch (const std::exception& failure) {
    logging::warning(std::string("Ошибка очистки временных файлов: ") + failure.what());
  } catch (...) {
    logging::warning("Ошибка очистки временных файлов: unknown failure");
  }
}

}  // namespace larkvane::finishing
