/*
 * Turns the command line into WindowArguments and runs the windowless uninstall from them, mapping
 * the unattended outcome to the exit code.
 */
#include "installer/quiet_mode.h"

#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/unattended_uninstall.h"

namespace larkvane {

WindowArguments parse_window_arguments(const std::vector<std::string>& arguments) {
  WindowArguments parsed;
  for (const std::string& argument : arguments) {
    if (argument == "/S") {
      parsed.quiet = true;
    } else if (argument == "--remove-settings") {
      parsed.remove_settings = true;
    } else if (!parsed.install_path) {
      parsed.install_path = argument;
    }
  }
  return parsed;
}

int run_quiet_uninstall(const WindowArguments& arguments) {
  const Localization loc;
  // value_or takes its argument by value, so detect_install_path is called even when the command
  // line gave a path.
  const UnattendedRequest request{arguments.install_path.value_or(detect_install_path()),
                                  arguments.remove_settings, true};
  return exit_code_for(run_unattended(request, loc, {}).outcome);
}

}  // namespace larkvane
