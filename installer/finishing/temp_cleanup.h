// The first finishing step: what the product and its earlier versions leave outside the install
// folder (logs, caches and old self-delete scripts in the temporary folder, cache folders in the
// user's profile) is cleared before the uninstaller closes.
#pragma once

namespace larkvane::finishing {

// Clears the temporary folder and the profile's cache folders row by row. Deletions that fail
// are passed over silently; any other failure ends the clean-up with one WARNING record.
// Never throws.
void _cleanup_all_temp_files();

}  // namespace larkvane::finishing
