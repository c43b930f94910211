// Entry point. The log opens and writes its banner before main runs.
#include <QApplication>
#include <optional>

#include "installer/exit_codes.h"
#include "installer/localization.h"
#include "installer/log.h"
#include "installer/process_settings.h"
#include "installer/quiet_mode.h"
#include "installer/uninstaller/second_instance.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace {

// Runs at load, before main: the log and its two banner records come first of all.
const bool log_ready = [] {
  logging::configure_at_load();
  return true;
}();

larkvane::WindowArguments window_arguments(int argc, char* argv[]) {
  try {
    return larkvane::parse_window_arguments(platform::program_arguments(argc, argv));
  } catch (const std::exception&) {
    // A command line that cannot be read names no path and no switch: the wizard detects one.
    return {};
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  (void)log_ready;
  const larkvane::WindowArguments arguments = window_arguments(argc, argv);
  // A deployment tool's uninstall: no application object, so no window can ever appear.
  if (arguments.quiet) return larkvane::run_quiet_uninstall(arguments);

  larkvane::prepare_process();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(std::string(utils::APP_NAME)) +
                                   " Uninstaller");
  if (larkvane::refuse_if_another_uninstall_runs(larkvane::Localization())) {
    return larkvane::EXIT_ALREADY_RUNNING;
  }
  std::optional<QString> install_path;
  if (arguments.install_path) install_path = QString::fromStdString(*arguments.install_path);
  larkvane::UninstallerWindow window(install_path);
  window.show();
  return QApplication::exec();
}
