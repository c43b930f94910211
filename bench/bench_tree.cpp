/*
 * Builds on disk the trees the benchmarks run over: an installation folder whose files sit 100 to
 * a folder three levels deep, and a sandbox that surrounds it with the user folders and shortcuts.
 * make_tree makes each folder path as it reaches it and fills the leaf through fill_folder;
 * make_sandbox chains every step with && so the first failure stops the rest. Existing folders
 * count as made and existing files are truncated and rewritten, so a build can run again over an
 * earlier one.
 */
#include "bench/bench_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace bench {
namespace {

constexpr char CONTENT[] = "larkvane bench payload\n";

bool make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::perror(path.c_str());
  return false;
}

// mkdir makes only the last name, so each name is made in turn below the one before; base S with
// {"profile", "Desktop"} makes S/profile, then S/profile/Desktop.
bool make_folders(const std::string& base, std::initializer_list<const char*> names) {
  std::string path = base;
  for (const char* name : names) {
    path += '/';
    path += name;
    if (!make_folder(path)) return false;
  }
  return true;
}

bool write_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The size leaves out the closing NUL, so each file holds the 23 bytes of text.
  if (fd < 0 || write(fd, CONTENT, sizeof CONTENT - 1) < 0) {
    std::perror(path.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

// Files are made relative to their open folder so that building a large tree stays quick.
bool fill_folder(const std::string& folder, int count) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::perror(folder.c_str()), false;
  char name[32];
  for (int f = 0; f < count; ++f) {
    std::snprintf(name, sizeof name, "resource_%d.dat", f);
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, CONTENT, sizeof CONTENT - 1) < 0) {
      std::perror((folder + "/" + name).c_str());
      if (fd >= 0) close(fd);
      close(dir);
      return false;
    }
    close(fd);
  }
  close(dir);
  return true;
}

}  // namespace

bool make_tree(const std::string& dir, long files) {
  if (!make_folder(dir)) return false;
  // Rounds up: 250 files give 3 folders, the last holding 50; 0 files give none, leaving dir
  // empty.
  const long folders = (files + FILES_PER_FOLDER - 1) / FILES_PER_FOLDER;
  for (long i = 0; i < folders; ++i) {
    // Folder i is runtime_{i/100}/package_{i/10%10}/module_{i%10}; for i = 123 that is
    // runtime_1/package_2/module_3.
    const std::string level1 = dir + "/runtime_" + std::to_string(i / 100);
    const std::string level2 = level1 + "/package_" + std::to_string(i / 10 % 10);
    const std::string level3 = level2 + "/module_" + std::to_string(i % 10);
    // Folders are visited in order, so a parent is made only with its first child, at i % 100 == 0
    // and i % 10 == 0.
    if (i % 100 == 0 && !make_folder(level1)) return false;
    if (i % 10 == 0 && !make_folder(level2)) return false;
    if (!make_folder(level3)) return false;
    // Files not yet placed; with 250 files, folder 2 gets min(50, 100) = 50.
    const long left = files - i * FILES_PER_FOLDER;
    if (!fill_folder(level3, static_cast<int>(left < FILES_PER_FOLDER ? left : FILES_PER_FOLDER))) {
      return false;
    }
  }
  return true;
}

bool make_sandbox(const std::string& sandbox, long files) {
  const std::string programs = sandbox + "/appdata/Microsoft/Windows/Start Menu/Programs";
  // Each folder is made before any file written into it, and && skips every later step once one
  // fails.
  const bool made =
      make_folder(sandbox) && make_tree(sandbox + "/install", files) &&
      write_file(sandbox + "/install/Uninstall.exe") && make_folder(sandbox + "/temp") &&
      make_folders(sandbox, {"profile", "Desktop"}) &&
      write_file(sandbox + "/profile/Desktop/Larkvane.lnk") &&
      make_folders(sandbox,
                   {"appdata", "Microsoft", "Windows", "Start Menu", "Programs", "Larkvane"}) &&
      write_file(programs + "/Larkvane/Larkvane.lnk") &&
      write_file(programs + "/Larkvane/Uninstall Larkvane.lnk") &&
      write_file(programs + "/Larkvane.lnk") && write_file(programs + "/Uninstall Larkvane.lnk") &&
      make_folders(sandbox, {"appdata", "Larkvane"}) &&
      write_file(sandbox + "/appdata/Larkvane/settings.json") &&
      make_folders(sandbox, {"localappdata", "Larkvane", "cache"}) &&
      write_file(sandbox + "/localappdata/Larkvane/cache/voices.idx");
  return made;
}

}  // namespace bench
