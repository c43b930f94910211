// The command line of Uninstall.exe: an optional install path and the switches of its quiet
// mode, which uninstalls without any window for deployment tools ("Uninstall.exe" /S).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkvane {

struct WindowArguments {
  std::optional<std::string> install_path;  // unchanged: not tested, not made absolute
  bool quiet = false;                       // "/S"
  bool remove_settings = false;             // "--remove-settings", heeded in quiet mode
};

// Only the exact switches "/S" and "--remove-settings" are switches, before or after the path,
// and a switch is never the install path: the first other argument is, and further arguments
// are ignored. Never throws but for lack of memory.
WindowArguments parse_window_arguments(const std::vector<std::string>& arguments);

// The quiet mode: the console program's sequence (the stages, the clean-up and, in packaged
// mode, the self-delete) with no window and no output but the log. Returns the exit code.
int run_quiet_uninstall(const WindowArguments& arguments);

}  // namespace larkvane
