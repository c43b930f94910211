// The first finishing step: what the product and its earlier versions leave outside the install
// folder (logs, caches and old self-delete scripts in the temporary folder, cache folders in the
// user's profile) is cleared before the uninstaller closes.
#pragma once

#include <string>
#include <vector>

namespace larkvane::finishing {

// Clears the temporary folder and the profile's cache folders row by row. Deletions that fail
// are passed over silently; any other failure ends the clean-up with one WARNING record.
// Never throws.
void _cleanup_all_temp_files();

// One item the clean-up would take: its path and its kind ("log", "dll_cache",
// "matplotlib_cache", "batch_script", "vbs_script", "models_folder", "empty_cache").
struct CleanupMatch {
  std::string path;
  std::string kind;
};

// What the clean-up would take now, row by row, found by the very passes the clean-up makes but
// with nothing removed and nothing logged. A match may still stay when the real clean-up runs (a
// file in use, the open log). Throws where the clean-up would end with its WARNING.
std::vector<CleanupMatch> temp_cleanup_matches();

}  // namespace larkvane::finishing
