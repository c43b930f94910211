// The background thread of one uninstall attempt. The engine does the work; this shell turns its
// callbacks into the two signals, which Qt queues to the window's thread in order.
#pragma once

#include <QString>
#include <QThread>
#include <optional>
#include <string>

#include "installer/localization.h"
#include "installer/removal/leftovers.h"

namespace larkvane {

class UninstallWorker : public QThread {
  Q_OBJECT

 public:
  // Without a Localization the worker makes its own, which detects the language itself.
  explicit UninstallWorker(const QString& install_path, bool remove_settings = false,
                           const Localization* loc = nullptr, QObject* parent = nullptr);

  const std::string install_path;
  const bool remove_settings;

 signals:
  void progress(int value, const QString& message);
  // The attempt's outcome, sent once as the run's last act. Hides QThread's own argument-less
  // `finished`, to which nothing here connects.
  void finished(bool success, const QString& message);
  // What the attempt could not remove; sent once, just before `finished`, and only when
  // something stayed.
  void leftovers_found(const larkvane::Leftovers& leftovers);

 protected:
  void run() override;

 private:
  std::optional<Localization> own_loc_;
  const Localization& loc;
};

}  // namespace larkvane

Q_DECLARE_METATYPE(larkvane::Leftovers)
