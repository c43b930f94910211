/*
 * Checks the uninstall lock at start-up. When another process holds it, this shows a modal message
 * in the user's language, and true tells the caller to end.
 */
#include "installer/uninstaller/second_instance.h"

#include <QMessageBox>

#include "installer/localization.h"
#include "installer/pages/page_text.h"
#include "installer/uninstall_lock.h"

namespace larkvane {

bool refuse_if_another_uninstall_runs(const Localization& loc) {
  if (!another_uninstall_running()) return false;
  QMessageBox box(QMessageBox::Information, text_of(loc, "window_title"),
                  text_of(loc, "already_running"), QMessageBox::Ok);
  box.setObjectName("alreadyRunningBox");
  box.exec();
  return true;
}

}  // namespace larkvane
