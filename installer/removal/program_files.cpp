#include "installer/removal/program_files.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"

namespace larkvane {
namespace {

constexpr std::size_t FILES_PER_REPORT = 500;

enum class LinkTarget { file, folder, nothing };

// What a link leads to. A link to itself, a dangling link and one whose target cannot be reached
// lead to nothing: such a link is removed as the link it is, never a failure that ends the run.
LinkTarget link_target(const std::string& path) {
  try {
    if (platform::is_regular_file(path)) return LinkTarget::file;
    if (platform::is_folder(path)) return LinkTarget::folder;
  } catch (const platform::FileSystemError&) {
  }
  return LinkTarget::nothing;
}

// Folders below the install folder that stay for a reason already known: they hold a file that
// could not be deleted, the spared uninstaller or a folder that could not be listed. When the
// folder pass cannot remove one of them, that is no item of its own.
class KeptFolders {
 public:
  explicit KeptFolders(std::string_view root) : root_size_(root.size()) {}

  // Every folder above `path`, up to the install folder.
  void hold(std::string_view path) {
    const std::string_view separators = platform::SEPARATOR == '\\' ? "\\/" : "/";
    for (;;) {
      const std::size_t cut = path.find_last_of(separators);
      if (cut == std::string_view::npos || cut <= root_size_) return;
      path = path.substr(0, cut);
      // Whatever is already held has its own folders above it held too.
      if (!folders_.emplace(path).second) return;
    }
  }
  // `folder` itself and every folder above it.
  void keep(std::string_view folder) {
    folders_.emplace(folder);
    hold(folder);
  }
  bool kept(const std::string& folder) const { return folders_.count(folder) != 0; }

 private:
  std::size_t root_size_;
  std::unordered_set<std::string> folders_;
};

struct UnlistedFolder {
  std::string path;
  std::string reason;
};

// `gather_files` for the file stage itself, which also notes the folders that will stay: those
// of spared files and those that could not be listed.
PathList gather_files_noting(const std::string& root, std::string_view spared, KeptFolders& kept,
                             std::vector<UnlistedFolder>& unlisted);

// Gone, or still there; a test that fails says nothing was removed.
bool still_there(const std::string& path) {
  try {
    return platform::entry_kind(path) != platform::EntryKind::missing;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

// The running uninstaller cannot delete its own file; the self-delete script takes it once the
// program has exited.
std::string spared_file_name() {
  platform::Services& services = platform::services();
  if (services.packaged_mode()) return std::string(platform::file_name(services.executable_path()));
  return "Uninstall.exe";
}

// The walk has already told plain files from folders and other entries; only a link needs a
// look at its target, since the walk reports a dangling link like a link to a file.
bool is_file_entry(std::string_view path, platform::EntryKind kind) {
  if (kind == platform::EntryKind::link_to_file) {
    return link_target(std::string(path)) == LinkTarget::file;
  }
  return kind == platform::EntryKind::file;
}

// Files to delete: regular files, including links to them, by whatever name but the spared one.
PathList gather_files(const std::string& root, std::string_view spared) {
  PathList files(root);
  platform::walk(root, [&](std::string_view path, platform::EntryKind kind) {
    if (is_file_entry(path, kind) && platform::file_name(path) != spared) files.add(path);
  });
  return files;
}

namespace {

PathList gather_files_noting(const std::string& root, std::string_view spared, KeptFolders& kept,
                             std::vector<UnlistedFolder>& unlisted) {
  PathList files(root);
  platform::walk(
      root,
      [&](std::string_view path, platform::EntryKind kind) {
        if (!is_file_entry(path, kind)) return;
        if (platform::file_name(path) != spared) {
          files.add(path);
        } else {
          kept.hold(path);
        }
      },
      [&](std::string_view folder, const std::string& reason) {
        unlisted.push_back({std::string(folder), reason});
        kept.keep(folder);
      });
  return files;
}

}  // namespace

// Folders left after the file pass, links to folders and links to nothing among them: removing
// one of those removes the link alone.
PathList gather_folders(const std::string& root) {
  PathList folders(root);
  platform::walk(root, [&](std::string_view path, platform::EntryKind kind) {
    bool folder =
        kind == platform::EntryKind::folder || kind == platform::EntryKind::link_to_folder;
    if (kind == platform::EntryKind::link_to_file) {
      folder = link_target(std::string(path)) != LinkTarget::file;
    }
    if (folder) folders.add(path);
  });
  return folders;
}

void UninstallEngine::_remove_files() {
  if (!platform::exists(install_path_)) {
    logging::info("Папка не существует: " + install_path_);
    return;
  }
  const std::string uninstaller_name = spared_file_name();

  // Complete before the first deletion, so that the counter knows its total.
  KeptFolders kept(install_path_);
  std::vector<UnlistedFolder> unlisted;
  const PathList all_files = gather_files_noting(install_path_, uninstaller_name, kept, unlisted);
  const std::size_t total = all_files.size();
  counts_.files_found = total;
  logging::info("Файлов для удаления: " + std::to_string(total));

  // Every deletion goes through the install folder as opened now, never by a path resolved
  // again, so a subfolder swapped for a link meanwhile cannot lead a deletion outside.
  std::optional<platform::ConfinedFolder> install_folder;
  std::string unopened;  // why the folder could not be opened: every deletion fails with it
  try {
    install_folder.emplace(install_path_);
  } catch (const platform::FileSystemError& e) {
    unopened = e.what();
  }
  const auto confined = [&]() -> platform::ConfinedFolder& {
    if (!install_folder) throw platform::FileSystemError(unopened);
    return *install_folder;
  };
  std::string file_path;
  for (std::size_t i = 0; i < total; ++i) {
    all_files.full_path(i, file_path);
    try {
      confined().delete_file(file_path);
      ++counts_.files_removed;
    } catch (const std::exception& e) {
      logging::warning("Не удалось удалить: " + file_path + ": " + e.what());
      _record_leftover(file_path, e.what());
      kept.hold(file_path);
    }
    if (i % FILES_PER_REPORT == 0) {
      const int percent = 50 + static_cast<int>(static_cast<double>(i) / total * 35);
      _send_progress(percent, loc_.tr("progress_files") + " (" + std::to_string(i) + "/" +
                                  std::to_string(total) + ")");
    }
  }

  // Deepest first: everything inside a folder has a longer path than the folder. A folder that
  // still holds something simply refuses, which is the emptiness test.
  const PathList folders = gather_folders(install_path_);
  std::string folder_path;
  for (const std::uint32_t index : folders.longest_first()) {
    try {
      confined().remove_empty_folder(folders.full_path(index, folder_path));
      ++counts_.folders_removed;
    } catch (const std::exception& e) {
      // Silent, as the pass has always been; but a folder that stays with nothing of ours in it
      // (in use, access denied) is something the user should hear of.
      if (!kept.kept(folder_path)) _record_leftover(folder_path, e.what());
      kept.keep(folder_path);
    }
  }
  // After the folder pass: an empty folder that could not be listed may still have gone.
  for (UnlistedFolder& folder : unlisted) {
    if (still_there(folder.path)) {
      _record_leftover(std::move(folder.path), std::move(folder.reason), true);
    }
  }
}

}  // namespace larkvane
