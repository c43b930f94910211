/*
 * Runs one uninstall on a separate thread. The constructor fixes the path, the settings choice and
 * a Localization. run() builds the engine with callbacks that re-emit its progress, leftovers and
 * outcome as this object's signals, from the worker thread.
 */
#include "installer/uninstall_worker/uninstall_worker.h"

#include "installer/removal/uninstall_engine.h"

namespace larkvane {
namespace {

// Returns the caller's Localization when one is given; otherwise it builds one in the worker's own
// optional, so the returned reference lives as long as the worker does.
const Localization& chosen(const Localization* given, std::optional<Localization>& own) {
  if (given != nullptr) return *given;
  own.emplace();
  return *own;
}

}  // namespace

UninstallWorker::UninstallWorker(const QString& install_path_text, bool remove_settings_flag,
                                 const Localization* given_loc, QObject* parent)
    : QThread(parent),
      install_path(install_path_text.toStdString()),
      remove_settings(remove_settings_flag),
      loc(chosen(given_loc, own_loc_)) {
  // Queued to the window's thread, so the type must be known by name there.
  qRegisterMetaType<Leftovers>();
}

void UninstallWorker::run() {
  UninstallEngine engine(install_path, remove_settings, loc,
                         {[this](int percent, const std::string& text) {
                            emit progress(percent, QString::fromStdString(text));
                          },
                          [this](bool success, const std::string& text) {
                            emit finished(success, QString::fromStdString(text));
                          },
                          [this](const Leftovers& found) { emit leftovers_found(found); }});
  engine.run();
}

}  // namespace larkvane
