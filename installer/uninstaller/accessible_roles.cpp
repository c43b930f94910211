/*
 * Gives the window's pages and its item frame, picked out by object name, the Grouping role
 * through a factory that Qt asks for each object's accessible interface.
 */
#include "installer/uninstaller/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace larkvane {
namespace {

QAccessibleInterface* grouping_for(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QString name = widget->objectName();
  if (name == "welcomePage" || name == "progressPage" || name == "completePage" ||
      name == "itemsFrame") {
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  }
  (void)class_name;
  return nullptr;
}

}  // namespace

void install_accessible_roles() {
  // The static's initializer runs only once, so a repeated call does not install the factory a
  // second time.
  static const bool installed = (QAccessible::installFactory(grouping_for), true);
  (void)installed;
}

}  // namespace larkvane
