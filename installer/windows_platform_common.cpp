// The parts of the platform door that are the same on every system.
#include <algorithm>
#include <exception>

#include "installer/windows_platform.h"

namespace platform {
namespace {

Services*& current_services() {
  static Services* current = nullptr;
  return current;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

char fold(char c) {
  if constexpr (NAMES_IGNORE_CASE) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  }
  return c;
}

// Everything below `relative` inside the confined root, depth first, links removed as links.
void remove_folder_contents(ConfinedFolder& confined, const std::string& root,
                            const std::string& relative, TreeFailures failures) {
  std::vector<std::pair<std::string, EntryKind>> entries;
  try {
    for_each_entry_below(root, relative, [&](std::string_view name, EntryKind kind) {
      entries.emplace_back(join(relative, name), kind);
    });
  } catch (const PlatformError&) {
    if (failures == TreeFailures::stop_and_throw) throw;
    return;
  }
  for (const auto& [below, kind] : entries) {
    try {
      const std::string path = join(root, below);
      if (kind == EntryKind::folder) {
        remove_folder_contents(confined, root, below, failures);
        confined.remove_empty_folder(path);
      } else if (kind == EntryKind::link_to_folder) {
        confined.remove_empty_folder(path);
      } else {
        confined.delete_file(path);
      }
    } catch (const PlatformError&) {
      if (failures == TreeFailures::stop_and_throw) throw;
    }
  }
}

}  // namespace

void delete_on_volume(PosixDeleteRefusals& refusals, std::uint64_t volume,
                      const std::function<DispositionOutcome()>& posix_delete,
                      const std::function<void()>& classic_delete) {
  if (!refusals.refused(volume)) {
    if (posix_delete() == DispositionOutcome::deleted) return;
    refusals.remember(volume);
  }
  classic_delete();
}

Services& services() {
  Services* current = current_services();
  return current != nullptr ? *current : native_services();
}

ScopedServices::ScopedServices(Services& replacement) : previous_(current_services()) {
  current_services() = &replacement;
}

ScopedServices::~ScopedServices() { current_services() = previous_; }

std::vector<std::uint32_t> Services::running_processes(const std::string&) {
  throw PlatformError("process enumeration is not available on this system");
}

bool Services::registry_key_exists(RegistryRoot, const std::string&) {
  throw PlatformError("RegOpenKeyExW is not available on this system");
}

void Services::shutdown_block_reason_create(std::uintptr_t, const std::string&) {
  throw PlatformError("ShutdownBlockReasonCreate is not available on this system");
}

void Services::shutdown_block_reason_destroy(std::uintptr_t) {
  throw PlatformError("ShutdownBlockReasonDestroy is not available on this system");
}

HighContrast Services::high_contrast() {
  throw PlatformError("SystemParametersInfoW is not available on this system");
}

// Quoted the way the Windows C runtime and CommandLineToArgvW split a command line back:
// backslashes are literal unless they precede a double quote, so those runs are doubled and
// quotes inside an argument are escaped. Arguments without quotes or trailing backslashes come
// out exactly as the plain rule (quote when empty or holding a blank or tab) gives them.
std::string build_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i > 0) line += ' ';
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) line += '"';
  }
  return line;
}

std::string system_program(std::string_view file_name) {
  return join(services().system_directory(), file_name);
}

std::string join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (!is_separator(path.back())) path += SEPARATOR;
  path += name;
  return path;
}

std::string_view file_name(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string checked_temp_folder(std::string folder) {
  if (!is_absolute(folder)) {
    throw PlatformError("The temporary folder is not a full path: '" + folder + "'");
  }
  return folder;
}

bool is_absolute(std::string_view path) {
  if constexpr (SEPARATOR == '\\') {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
    const bool drive = path.size() >= 3 && path[1] == ':' && is_separator(path[2]) &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive;
  }
  return !path.empty() && path[0] == '/';
}

std::string normal_form(std::string_view path) {
  std::string normal(path);
  std::replace_if(normal.begin(), normal.end(), is_separator, SEPARATOR);
  while (normal.size() > 1 && normal.back() == SEPARATOR) {
    const bool drive_root = normal.size() == 3 && normal[1] == ':';
    if (drive_root) break;
    normal.pop_back();
  }
  return normal;
}

bool name_matches(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one back-tracking point: linear in practice, never recursive.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void for_each_entry(const std::string& folder,
                    const std::function<void(std::string_view, EntryKind)>& visit) {
  for_each_entry_below(folder, std::string_view(), visit);
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  for_each_entry(path, [&](std::string_view name, EntryKind) { names.emplace_back(name); });
  return names;
}

void walk(const std::string& root, const std::function<void(std::string_view, EntryKind)>& visit,
          const std::function<void(std::string_view, const std::string&)>& unlisted) {
  // Folders below are named relative to the root, so that the names the listing gave are used
  // exactly as they are (Windows would otherwise strip trailing dots and blanks again).
  std::vector<std::string> pending{std::string()};
  std::string path;
  const std::string root_prefix = join(root, "");
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    // A failure of the visitor is the caller's and leaves the walk; only the listing's own
    // failure is passed over.
    std::exception_ptr visitor_failure;
    try {
      // One buffer for every path of the walk: no allocation per entry.
      const std::string prefix = root_prefix + join(folder, "");
      for_each_entry_below(root, folder, [&](std::string_view name, EntryKind kind) {
        path.assign(prefix);
        path.append(name);
        try {
          visit(path, kind);
        } catch (...) {
          visitor_failure = std::current_exception();
          throw;
        }
        if (kind == EntryKind::folder) pending.push_back(join(folder, name));
      });
    } catch (const FileSystemError& failure) {
      // A folder that cannot be listed is passed over with everything below it.
      if (!visitor_failure && unlisted) {
        unlisted(folder.empty() ? root : root_prefix + folder, failure.what());
      }
    }
    if (visitor_failure) std::rethrow_exception(visitor_failure);
  }
}

void remove_tree(const std::string& path, TreeFailures failures) {
  try {
    const EntryKind kind = entry_kind(path);
    if (kind != EntryKind::folder) {
      if (failures == TreeFailures::stop_and_throw) {
        throw FileSystemError(kind == EntryKind::missing
                                  ? "No such folder: '" + path + "'"
                                  : "Not a folder but a link or a file: '" + path + "'");
      }
      return;
    }
    // The named folder itself must not be a link: refused again as it is opened, in case one
    // was swapped in since the look above.
    ConfinedFolder confined(path, ConfinedFolder::RootLink::refuse);
    remove_folder_contents(confined, path, std::string(), failures);
    remove_empty_folder(path);
  } catch (const PlatformError&) {
    if (failures == TreeFailures::stop_and_throw) throw;
  }
}

}  // namespace platform
