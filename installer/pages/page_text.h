// Small helpers the pages share: a key's text as a QString, and a label made from it.
#pragma once

#include <QLabel>
#include <QString>

#include "installer/localization.h"

namespace larkvane {

inline QString text_of(const Localization& loc, const char* key) {
  return QString::fromStdString(loc.tr(key));
}

inline QLabel* make_label(const Localization& loc, const char* key, const char* object_name = "") {
  auto* label = new QLabel(text_of(loc, key));
  if (*object_name != '\0') label->setObjectName(object_name);
  return label;
}

}  // namespace larkvane
