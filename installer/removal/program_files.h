// What the file stage gathers before it deletes anything. A dry run reads the installation with
// these same functions, so that what it reports is what a real run removes.
#pragma once

#include <string>
#include <string_view>

#include "installer/removal/path_list.h"
#include "installer/windows_platform.h"

namespace larkvane {

// The file name the file stage spares: the running executable's own in packaged mode,
// "Uninstall.exe" in a development run. Throws when the executable's path cannot be read.
std::string spared_file_name();

// True for an entry the file stage deletes as a file: a regular file, or a link whose target is
// one (the link goes, never the target). Throws when the type test fails for another reason
// than absence.
bool is_file_entry(std::string_view path, platform::EntryKind kind);

// Every regular file below `root` (links to files included, never followed), in walk order,
// except those named `spared`. Throws when a type test fails for another reason than absence.
PathList gather_files(const std::string& root, std::string_view spared);

// Every folder below `root`, links to folders included (never followed), in walk order.
PathList gather_folders(const std::string& root);

}  // namespace larkvane
