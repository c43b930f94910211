// Entry point. The log opens and writes its banner before main runs.
#include <QApplication>
#include <optional>

#include "installer/exit_codes.h"
#include "installer/localization.h"
#include "installer/log.h"
#include "installer/process_settings.h"
#include "installer/uninstaller/second_instance.h"
#include "installer/uninstaller/uninstaller_window.h"
#include "utils/app_metadata.h"

namespace {

// Runs at load, before main: the log and its two banner records come first of all.
const bool log_ready = [] {
  logging::configure_at_load();
  return true;
}();

}  // namespace

int main(int argc, char* argv[]) {
  (void)log_ready;
  larkvane::prepare_process();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(std::string(utils::APP_NAME)) +
                                   " Uninstaller");
  if (larkvane::refuse_if_another_uninstall_runs(larkvane::Localization())) {
    return larkvane::EXIT_ALREADY_RUNNING;
  }
  std::optional<QString> install_path;
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) install_path = arguments.at(1);
  larkvane::UninstallerWindow window(install_path);
  window.show();
  return QApplication::exec();
}
