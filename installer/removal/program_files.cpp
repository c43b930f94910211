#include "installer/removal/program_files.h"

#include <optional>
#include <string>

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
  const PathList all_files = gather_files(install_path_, uninstaller_name);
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
    } catch (const std::exception&) {
    }
  }
}

}  // namespace larkvane
