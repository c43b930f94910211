// The second finishing step: a batch file and a hidden launcher in the temporary folder that
// remove the install folder, the running uninstaller with it, once the uninstaller has exited,
// and then themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkvane::finishing {

// A path in the form a batch file reads back unchanged: every "%" doubled, nothing else
// touched. Total for any input.
std::string double_percent_signs(std::string_view path);

// True when `path` can stand between double quotes in a batch file or a VBScript string
// without ending them or the line: no double quote and no control character.
bool quotable_in_script(std::string_view path);

// The batch file, each line ending in CR LF. It moves to `system_folder` (it is started in the
// temporary folder, where its commands must not be looked for), waits about two seconds, then
// tries to remove the install folder once a second until it is gone, for about 30 seconds at
// most (the uninstaller may take longer to exit than any fixed wait), then deletes the launcher
// and itself. Throws std::invalid_argument when a path is not `quotable_in_script`.
std::string batch_script_text(std::string_view install_path, std::string_view launcher_path,
                              std::string_view system_folder);

// The launcher's two lines, each ending in CR LF, for wscript.exe started in the batch file's
// folder. Both the script host and the command interpreter expand "%NAME%" in a command, so a
// batch path holding "%" is never written into one: the launcher then runs the command
// interpreter from the system folder on the batch file's bare name. Throws
// std::invalid_argument when the path is not `quotable_in_script`.
std::string launcher_script_text(std::string_view batch_path);

// The batch file's and the launcher's names for a process id.
std::string batch_script_name(std::uint32_t pid);
std::string launcher_script_name(std::uint32_t pid);

// In packaged mode: writes the batch file into the temporary folder and starts it hidden and
// detached, in that folder and by a name relative to it: through the launcher and wscript.exe
// from the system folder, or, where wscript.exe is missing or does not start (VBScript turned
// off), through cmd.exe from the system folder directly. The launcher is written only when it is
// used. Any failure is one WARNING record, with what was written left in place. Outside packaged
// mode it does nothing at all. Never throws.
void _create_self_delete_script(const std::string& install_path);

}  // namespace larkvane::finishing
