#include "installer/removal/install_path_guard.h"

#include <algorithm>

namespace larkvane {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Lower case for comparison as Windows names compare: ASCII, Latin-1 and the basic Cyrillic
// block, which covers the profile names this program meets. Other letters compare exactly,
// which can only make a protected folder look different, never a harmless one look protected;
// the common ancestors (drive, "Users") are ASCII in any case.
std::string folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(out[at]); };
    const unsigned char c = byte(i);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (i + 1 < out.size() && c == 0xC3 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9E &&
               byte(i + 1) != 0x97) {
      out[i + 1] = static_cast<char>(byte(i + 1) + 0x20);  // U+00C0..U+00DE
      ++i;
    } else if (i + 1 < out.size() && c == 0xD0 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0xAF) {
      const unsigned char next = byte(i + 1);
      if (next <= 0x8F) {  // U+0400..U+040F -> U+0450..U+045F
        out[i] = static_cast<char>(0xD1);
        out[i + 1] = static_cast<char>(next + 0x10);
      } else if (next <= 0x9F) {  // U+0410..U+041F -> U+0430..U+043F
        out[i + 1] = static_cast<char>(next + 0x20);
      } else {  // U+0420..U+042F -> U+0440..U+044F
        out[i] = static_cast<char>(0xD1);
        out[i + 1] = static_cast<char>(next - 0x20);
      }
      ++i;
    }
  }
  return out;
}

// The names of `rest`, with "." dropped and ".." applied but never above the root.
void append_names(std::string_view rest, PathStyle style, std::vector<std::string>& names) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string name(rest.substr(start, end - start));
    start = end + 1;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks, so "Windows." names the Windows folder.
    if (style == PathStyle::windows) {
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    }
    if (name.empty() || name == ".") continue;
    names.push_back(std::move(name));
  }
}

// "?" and "." after "\\\\" name the device namespaces, not a server; no install folder lives
// there, and such a path is read as no path at all (and so refused).
bool is_device_name(std::string_view server) { return server == "?" || server == "."; }

// Everything up to the next separator, and the position after it.
std::string_view next_name(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && !is_separator(text[at])) ++at;
  const std::string_view name = text.substr(start, at - start);
  if (at < text.size()) ++at;
  return name;
}

// "server\share\names..." after the "\\\\" or "\\\\?\\UNC\\" that introduced it.
std::optional<LexicalPath> unc_lexical_path(std::string_view rest) {
  std::size_t at = 0;
  const std::string_view server = next_name(rest, at);
  const std::string_view share = next_name(rest, at);
  if (is_device_name(server)) return std::nullopt;
  LexicalPath result;
  result.root = "\\\\" + std::string(server) + "\\" + std::string(share);
  // A share named without server or share is a root as much as the share itself.
  if (!server.empty() && !share.empty()) {
    append_names(rest.substr(at), PathStyle::windows, result.names);
  }
  return result;
}

std::optional<LexicalPath> windows_lexical_path(std::string_view path) {
  LexicalPath result;
  std::string_view rest = path;
  std::string prefix;
  // "\\?\" and "\\.\" (and the NT form "\??\") name the same places without Win32 rewriting.
  if (rest.size() >= 4 && is_separator(rest[0]) && is_separator(rest[3]) &&
      ((is_separator(rest[1]) && (rest[2] == '?' || rest[2] == '.')) ||
       (rest[1] == '?' && rest[2] == '?'))) {
    prefix = std::string("\\\\") + rest[2] + "\\";
    rest.remove_prefix(4);
    if (rest.size() >= 3 && upper(rest[0]) == 'U' && upper(rest[1]) == 'N' &&
        upper(rest[2]) == 'C' && (rest.size() == 3 || is_separator(rest[3]))) {
      rest.remove_prefix(std::min<std::size_t>(4, rest.size()));
      return unc_lexical_path(rest);
    }
    if (!(rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':')) {
      std::size_t at = 0;
      const std::string_view device = next_name(rest, at);
      result.root = prefix + std::string(device);
      if (!device.empty()) append_names(rest.substr(at), PathStyle::windows, result.names);
      return result;
    }
    if (rest.size() > 2 && !is_separator(rest[2])) return std::nullopt;
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    rest.remove_prefix(2);
    return unc_lexical_path(rest);
  } else if (!(rest.size() >= 3 && is_letter(rest[0]) && rest[1] == ':' && is_separator(rest[2]))) {
    // Relative, drive-relative ("C:foo") or rooted on the current drive ("\foo"): where such a
    // path points depends on the current folder.
    return std::nullopt;
  }
  result.root = std::string(1, upper(rest[0])) + ":\\";
  append_names(rest.substr(std::min<std::size_t>(3, rest.size())), PathStyle::windows,
               result.names);
  return result;
}

bool same_names(const LexicalPath& a, const LexicalPath& b, std::size_t count, PathStyle style) {
  for (std::size_t i = 0; i < count; ++i) {
    if (style == PathStyle::windows ? folded(a.names[i]) != folded(b.names[i])
                                    : a.names[i] != b.names[i]) {
      return false;
    }
  }
  return true;
}

bool same_root(const LexicalPath& a, const LexicalPath& b, PathStyle style) {
  return style == PathStyle::windows ? folded(a.root) == folded(b.root) : a.root == b.root;
}

std::optional<std::string> env_folder(const char* name) {
  auto value = platform::get_env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LexicalPath> lexical_path(std::string_view path, PathStyle style) {
  if (path.empty()) return std::nullopt;
  if (style == PathStyle::windows) return windows_lexical_path(path);
  if (!is_separator(path.front())) return std::nullopt;
  LexicalPath result{"/", {}};
  append_names(path.substr(1), style, result.names);
  return result;
}

std::optional<std::string> install_path_refusal(std::string_view path,
                                                const std::vector<std::string>& well_known,
                                                PathStyle style) {
  const std::string shown(path);
  if (path.empty()) return "путь установки пуст";
  const auto lexical = lexical_path(path, style);
  if (!lexical) return "путь установки не абсолютный: " + shown;
  if (lexical->names.empty()) return "путь установки указывает на корень: " + shown;
  for (const std::string& folder : well_known) {
    const auto protected_folder = lexical_path(folder, style);
    if (!protected_folder || !same_root(*lexical, *protected_folder, style)) continue;
    const std::size_t depth = lexical->names.size();
    if (depth > protected_folder->names.size()) continue;
    if (!same_names(*lexical, *protected_folder, depth, style)) continue;
    if (depth == protected_folder->names.size()) {
      return "путь установки совпадает с защищённой папкой " + folder + ": " + shown;
    }
    return "путь установки содержит защищённую папку " + folder + ": " + shown;
  }
  return std::nullopt;
}

std::vector<std::string> well_known_folders() {
  std::vector<std::string> folders;
  auto add = [&](std::optional<std::string> folder) {
    if (folder && !folder->empty()) folders.push_back(std::move(*folder));
  };
  auto below = [](const std::optional<std::string>& base, std::string_view relative) {
    std::optional<std::string> out;
    if (!base) return out;
    out = *base;
    std::size_t at = 0;
    while (at < relative.size()) *out = platform::join(*out, next_name(relative, at));
    return out;
  };

  if (NATIVE_PATH_STYLE == PathStyle::windows) {
    add(env_folder("SystemRoot"));
    add(env_folder("windir"));
    try {
      add(platform::services().system_directory());
    } catch (const std::exception&) {
      // Without the service the environment's Windows folder still covers it.
    }
  } else {
    add("/");
    add(env_folder("HOME"));
    for (const char* system :
         {"/bin", "/boot", "/dev", "/etc", "/home", "/lib", "/lib64", "/opt", "/proc", "/root",
          "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr", "/var"}) {
      add(system);
    }
  }
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "ProgramData"}) {
    add(env_folder(name));
  }
  const auto profile = env_folder("USERPROFILE");
  add(profile);
  add(below(profile, "Desktop"));
  add(below(profile, "Documents"));
  const auto appdata = env_folder("APPDATA");
  add(appdata);
  add(below(appdata, "Microsoft/Windows/Start Menu/Programs"));
  const auto localappdata = env_folder("LOCALAPPDATA");
  add(localappdata);
  add(below(localappdata, "Programs"));
  try {
    add(platform::temp_folder());
  } catch (const std::exception&) {
    // No usable temporary folder: nothing there to protect.
  }
  // The system's own answers, which no variable can move: the shell's folders wherever they are
  // redirected, and the profile when the environment does not name it.
  platform::Services& system = platform::services();
  for (std::string& folder : system.known_folders()) add(std::move(folder));
  if (!profile) add(system.user_profile_folder());
  // The same folders as the system resolves them, for install paths that reach them through a
  // link, a junction or a short name.
  const std::size_t named = folders.size();
  for (std::size_t i = 0; i < named; ++i) {
    auto resolved = platform::final_path(folders[i]);
    if (resolved && *resolved != folders[i]) add(std::move(resolved));
  }
  return folders;
}

std::optional<std::string> unsafe_install_path_reason(const std::string& path) {
  const std::vector<std::string> well_known = well_known_folders();
  auto reason = install_path_refusal(path, well_known);
  if (!reason) {
    if (const auto resolved = platform::final_path(path)) {
      reason = install_path_refusal(*resolved, well_known);
    }
  }
  return reason;
}

}  // namespace larkvane
