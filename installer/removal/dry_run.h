// What an uninstall would remove now, found without ending, deleting or writing anything but
// the log. Each part is looked up where the stage that removes it looks, with the stage's own
// code wherever the stage has a separate look-up (the file list, the shortcut places, the
// clean-up's rows), so that the report is what a real run does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/finishing/temp_cleanup.h"

namespace larkvane {

// A part the platform could not answer here (no process enumeration or registry outside
// Windows): its failure's text instead of an answer.
template <typename T>
struct Answer {
  std::optional<T> value;
  std::string failure;
};

struct DryRunReport {
  std::string install_path;
  bool remove_settings = false;
  // The guard's reason: with one, nothing else is looked at, as a real run removes nothing.
  std::optional<std::string> refusal;

  Answer<std::vector<std::uint32_t>> processes;  // ids of running "<APP_NAME>.exe"
  std::vector<std::string> shortcuts;  // desktop shortcuts, Start-menu folder, loose shortcuts
  Answer<std::vector<std::string>> registry_keys;  // "HKCU\..." / "HKLM\..." that exist

  bool install_folder_exists = false;
  std::uint64_t files = 0;    // equal to the file stage's "Файлов для удаления"
  std::uint64_t folders = 0;  // below the install folder, links to folders included
  std::uint64_t bytes = 0;    // of the files; a link counts its own size
  std::string spared_name;
  std::vector<std::string> spared_files;
  std::vector<std::string> links;  // removed as links, never followed
  // The failure that kept the installation from being read; the report is then incomplete.
  std::optional<std::string> unreadable;

  std::vector<std::string> settings_folders;  // only with remove_settings
  Answer<std::vector<finishing::CleanupMatch>> temp_files;
};

// Looks at everything a run with these arguments would touch. Writes log records only. Never
// throws but for lack of memory: each failure is in the report.
DryRunReport plan_uninstall(const std::string& install_path, bool remove_settings);

}  // namespace larkvane
