// The window's parts as assistive technology should present them: the three pages and the
// list of what will be removed as named groups (a plain widget or frame would be a client area
// or a border without meaning).
#pragma once

namespace larkvane {

// Installs the factory once per process; harmless to call again.
void install_accessible_roles();

}  // namespace larkvane
