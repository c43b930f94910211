// The platform door on systems without Windows: every Windows service fails as an absent service
// does, and the file system, environment and clock are the real POSIX ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "installer/windows_platform.h"

#ifndef LARKVANE_PACKAGED
#define LARKVANE_PACKAGED 0
#endif

namespace platform {
namespace {

[[noreturn]] void throw_errno(const char* operation, const std::string& path, int error) {
  throw FileSystemError(std::string(operation) + " failed: [Errno " + std::to_string(error) + "] " +
                        std::strerror(error) + ": '" + path + "'");
}

[[noreturn]] void absent(const char* service) {
  throw PlatformError(std::string(service) + " is not available on this system");
}

class AbsentWindowsServices final : public Services {
 public:
  bool windows_present() const override { return false; }
  std::optional<RegistryValue> registry_read(RegistryRoot, const std::string&,
                                             const std::string&) override {
    absent("RegOpenKeyExW");
  }
  RegistryDeletion registry_delete_key(RegistryRoot, const std::string&) override {
    return {RegistryDeleteOutcome::failed, "RegDeleteKeyW is not available on this system"};
  }
  std::string shell_desktop_folder() override { absent("SHGetFolderPathW"); }
  std::int32_t dwm_set_window_attribute(std::uintptr_t, std::uint32_t, std::int32_t) override {
    absent("dwmapi.dll");
  }
  std::int32_t set_window_composition_attribute(std::uintptr_t, void*) override {
    absent("user32.dll!SetWindowCompositionAttribute");
  }
  void set_process_dpi_awareness(std::int32_t) override { absent("SetProcessDpiAwareness"); }
  void set_app_user_model_id(const std::string&) override {
    absent("SetCurrentProcessExplicitAppUserModelID");
  }
  void run_hidden_waited(const std::vector<std::string>&, std::chrono::milliseconds) override {
    absent("CreateProcessW");
  }
  void start_hidden_detached(const std::vector<std::string>&) override { absent("CreateProcessW"); }
  std::string system_directory() override { absent("GetSystemDirectoryW"); }

  // The POSIX order of the locale variables: the first non-empty one names the locale.
  std::optional<std::string> user_default_locale_name() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const auto value = get_env(name);
      if (value && !value->empty()) return value;
    }
    return std::nullopt;
  }

  LocalTime local_time_now() override {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_usec / 1000)};
  }

  std::string executable_path() override {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0) throw PlatformError("cannot read /proc/self/exe");
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  std::uint32_t process_id() override { return static_cast<std::uint32_t>(getpid()); }
  bool packaged_mode() override { return LARKVANE_PACKAGED != 0; }
};

EntryKind kind_of_link(const std::string& path) {
  struct stat target {};
  if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return EntryKind::link_to_folder;
  return EntryKind::link_to_file;
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  return EntryKind::other;
}

// stat() with "absent" (nullopt) told apart from every other failure (thrown).
std::optional<struct stat> stat_following(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return info;
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throw_errno("stat", path, errno);
}

}  // namespace

Services& native_services() {
  static AbsentWindowsServices instance;
  return instance;
}

// ---------------------------------------------------------------------------------------------
// One holder at a time

std::unique_ptr<SessionLock> SessionLock::try_acquire(const std::string& name,
                                                      std::chrono::milliseconds wait) {
  const std::string path = join(temp_folder(), name + ".lock");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw_errno("open", path, errno);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before us deletes the file as it lets go: a lock on a file that no longer
      // has this name would be a lock on nothing, so only the file the name leads to counts.
      struct stat held {
      }, named{};
      if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return std::unique_ptr<SessionLock>(new SessionLock(fd, path));
      }
      close(fd);
      continue;
    }
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) throw_errno("flock", path, error);
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SessionLock::SessionLock(std::intptr_t handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

SessionLock::~SessionLock() {
  // Deleted while still locked, so that nobody can lock the old file after we let go.
  unlink(path_.c_str());
  close(static_cast<int>(handle_));
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

// Mirrors GetTempPathW's order with the POSIX variable in place of the profile folder.
std::string temp_folder() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    const auto value = get_env(name);
    if (value && !value->empty()) return checked_temp_folder(normal_form(*value));
  }
  return "/tmp";
}

bool same_name(std::string_view a, std::string_view b) { return a == b; }

std::optional<std::string> final_path(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string text(resolved);
  std::free(resolved);
  return text;
}

EntryKind entry_kind(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
    throw_errno("lstat", path, errno);
  }
  if (S_ISLNK(info.st_mode)) return kind_of_link(path);
  return kind_of_mode(info.st_mode);
}

bool exists(const std::string& path) { return stat_following(path).has_value(); }

bool is_regular_file(const std::string& path) {
  const auto info = stat_following(path);
  return info && S_ISREG(info->st_mode);
}

bool is_folder(const std::string& path) {
  const auto info = stat_following(path);
  return info && S_ISDIR(info->st_mode);
}

void for_each_entry(const std::string& folder,
                    const std::function<void(std::string_view, EntryKind)>& visit) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) throw_errno("opendir", folder, errno);
  struct Closer {
    DIR* dir;
    ~Closer() { closedir(dir); }
  } closer{dir};
  std::string path;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    EntryKind kind;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::file;
        break;
      case DT_DIR:
        kind = EntryKind::folder;
        break;
      case DT_LNK:
        kind = kind_of_link(join(folder, name));
        break;
      case DT_UNKNOWN:
        kind = entry_kind(join(folder, name));
        break;
      default:
        kind = EntryKind::other;
        break;
    }
    visit(name, kind);
  }
}

namespace {

// Files held open by AppendFile. Windows refuses to delete them (they are opened without delete
// sharing); POSIX would unlink them and the log would vanish mid-run, so the refusal is kept here
// too. Looked up by name first, so an ordinary delete costs no extra system call.
struct HeldFile {
  std::string name;
  dev_t device;
  ino_t inode;
};

struct HeldFiles {
  std::mutex mutex;
  std::vector<HeldFile> files;
};

// Never destroyed: the log's file sink lives in a static that may be destroyed after this one,
// and its AppendFile still leaves the list then.
HeldFiles& held_files() {
  static HeldFiles* const held = new HeldFiles;
  return *held;
}

bool held_open(const std::string& path) {
  HeldFiles& held = held_files();
  std::lock_guard lock(held.mutex);
  const std::string_view name = file_name(path);
  for (const HeldFile& file : held.files) {
    if (file.name != name) continue;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && info.st_dev == file.device &&
        info.st_ino == file.inode) {
      return true;
    }
  }
  return false;
}

// Within a deletion batch, files are mostly deleted folder by folder. Deleting by name relative
// to the folder, opened once, spares the kernel a walk of the whole path for every file: that
// walk is most of what deleting by full path costs above `rm -rf`. The folder is reused only
// within the batch that opened it, and only an absolute one, so that a change of the working
// folder cannot redirect a name; one per thread, so no lock is needed.
class ParentFolder {
 public:
  ~ParentFolder() { release(); }

  // The open folder, or -1 when it cannot be opened (the caller then goes by the full path).
  int open_for(std::string_view folder, std::uint64_t batch) {
    if (fd_ >= 0 && batch == batch_ && folder == folder_) return fd_;
    release();
    folder_.assign(folder);
    batch_ = batch;
    fd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_;
  }

  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string folder_;
  std::uint64_t batch_ = 0;
  int fd_ = -1;
};

thread_local ParentFolder parent_folder;

}  // namespace

void delete_file(const std::string& path) {
  if (held_open(path)) throw_errno("unlink", path, EBUSY);
  const std::uint64_t batch = current_deletion_batch();
  const std::size_t slash = path.rfind('/');
  if (batch == 0) {
    parent_folder.release();
  } else if (slash != std::string::npos && slash > 0 && path[0] == '/' && slash + 1 < path.size()) {
    const int folder = parent_folder.open_for(std::string_view(path).substr(0, slash), batch);
    if (folder >= 0 && unlinkat(folder, path.c_str() + slash + 1, 0) == 0) return;
  }
  // Every failure is settled by the full path, so that a folder removed since it was opened
  // cannot give an answer that the path itself would not.
  if (unlink(path.c_str()) != 0) throw_errno("unlink", path, errno);
}

// rmdir refuses a link with ENOTDIR, so only then is it worth a look at what the entry is.
void remove_empty_folder(const std::string& path) {
  if (rmdir(path.c_str()) == 0) return;
  const int error = errno;
  struct stat info {};
  if (error == ENOTDIR && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (unlink(path.c_str()) != 0) throw_errno("unlink", path, errno);
    return;
  }
  throw_errno("rmdir", path, error);
}

void write_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw_errno("open", path, errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      throw_errno("write", path, error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) throw_errno("close", path, errno);
}

AppendFile::AppendFile(const std::string& path)
    : handle_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
  if (handle_ < 0) throw_errno("open", path, errno);
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) == 0) {
    std::lock_guard lock(held_files().mutex);
    held_files().files.push_back({std::string(file_name(path)), info.st_dev, info.st_ino});
  }
}

AppendFile::~AppendFile() {
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) == 0) {
    std::lock_guard lock(held_files().mutex);
    auto& files = held_files().files;
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (it->device == info.st_dev && it->inode == info.st_ino) {
        files.erase(it);
        break;
      }
    }
  }
  close(static_cast<int>(handle_));
}

namespace {
bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

bool AppendFile::append(std::string_view bytes) noexcept {
  return write_all(static_cast<int>(handle_), bytes);
}

bool write_standard_error(std::string_view bytes) noexcept { return write_all(2, bytes); }

}  // namespace platform
