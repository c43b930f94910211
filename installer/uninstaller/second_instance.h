// What a second uninstaller shows, instead of its window, while another one is uninstalling.
#pragma once

namespace larkvane {

class Localization;

// When another uninstall holds the lock: the WARNING record, a short message in the user's
// language, and true (the program then ends with EXIT_ALREADY_RUNNING). False otherwise, with
// nothing shown or logged.
bool refuse_if_another_uninstall_runs(const Localization& loc);

}  // namespace larkvane
