// The last check before anything is removed: an install path that names a root, a system
// folder, the user's profile or a folder holding one of them is refused, because the file stage
// would otherwise delete everything below it. The install path comes from the command line, the
// registry or the environment and cannot be trusted to be what the installer wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/windows_platform.h"

namespace larkvane {

// How a path is read: drive letters, UNC shares and letter case ignored, or POSIX.
enum class PathStyle { posix, windows };

// The style of this platform's paths.
inline constexpr PathStyle NATIVE_PATH_STYLE =
    platform::SEPARATOR == '\\' ? PathStyle::windows : PathStyle::posix;

// A path after lexical normalisation: its root ("/", "C:\", "\\server\share") and the names
// below it, with "." dropped and ".." applied (never above the root).
struct LexicalPath {
  std::string root;
  std::vector<std::string> names;
};

// The lexical form of an absolute path; nullopt for an empty or relative one. Both "/" and "\"
// separate names. In the Windows style the root is a drive ("C:\"), a UNC share
// ("\\server\share", nullopt when the share is missing) or a "\\?\" form of either, and trailing
// dots and blanks of a name are dropped as Windows drops them. Never throws.
std::optional<LexicalPath> lexical_path(std::string_view path, PathStyle style);

// The reason, in Russian for the log, why `path` must not be removed, or nullopt when it may
// be: an empty or relative path, a root of a file system, drive or share, or a path equal to
// or above one of `well_known` (entries that are not absolute paths are passed over). Letter
// case is ignored in the Windows style. Pure; never throws but for lack of memory.
std::optional<std::string> install_path_refusal(std::string_view path,
                                                const std::vector<std::string>& well_known,
                                                PathStyle style = NATIVE_PATH_STYLE);

// The folders whose loss would harm the system or the user, from the environment and the
// system of this platform, each also as the system resolves it; unset variables and unavailable
// services leave their entries out.
// Never throws but for lack of memory.
std::vector<std::string> well_known_folders();

// The reason to refuse `path` against `well_known_folders()`, judged on its text and again on
// what the system resolves it to: a link, a junction, a short (8.3) name or ".." after a link
// can reach a protected folder that the text does not name. nullopt when it may be removed.
// Never throws but for lack of memory.
std::optional<std::string> unsafe_install_path_reason(const std::string& path);

}  // namespace larkvane
