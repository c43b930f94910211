// The platform door on systems without Windows: every Windows service fails as an absent service
// does, and the file system, environment and clock are the real POSIX ones.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "installer/windows_platform.h"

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
  bool packaged_mode() override { return built_as_packaged(); }

  // The home folder from the password database, which no variable can move, and the user's
  // folders below it as the XDG settings name them.
  std::vector<std::string> known_folders() override {
    std::vector<std::string> folders;
    std::vector<std::string> homes;
    if (auto home = password_home()) homes.push_back(std::move(*home));
    if (auto home = get_env("HOME"); home && is_absolute(*home) && normal_form(*home) != "/") {
      if (homes.empty() || homes.front() != normal_form(*home)) homes.push_back(normal_form(*home));
    }
    for (const std::string& home : homes) {
      folders.push_back(home);
      for (const auto& [variable, fallback] : XDG_BASES) {
        const auto value = get_env(variable);
        folders.push_back(value && is_absolute(*value) ? *value : join(home, fallback));
      }
      const auto config = get_env("XDG_CONFIG_HOME");
      const std::string settings =
          join(config && is_absolute(*config) ? *config : join(home, ".config"), "user-dirs.dirs");
      for (std::string& folder : xdg_user_folders(settings, home))
        folders.push_back(std::move(folder));
    }
    return folders;
  }

 private:
  static constexpr std::pair<const char*, const char*> XDG_BASES[] = {
      {"XDG_CONFIG_HOME", ".config"},
      {"XDG_DATA_HOME", ".local/share"},
      {"XDG_STATE_HOME", ".local/state"},
      {"XDG_CACHE_HOME", ".cache"},
  };

  static std::optional<std::string> password_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || !is_absolute(found->pw_dir)) {
      return std::nullopt;
    }
    std::string home = normal_form(found->pw_dir);
    if (home == "/") return std::nullopt;  // a system account: "/" is protected anyway
    return home;
  }

  // The values of `XDG_<NAME>_DIR="..."` lines, "$HOME" read as `home`.
  static std::vector<std::string> xdg_user_folders(const std::string& settings,
                                                   const std::string& home) {
    std::vector<std::string> folders;
    std::ifstream in(settings);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("XDG_", 0) != 0) continue;
      const std::size_t equals = line.find("_DIR=\"");
      if (equals == std::string::npos) continue;
      const std::size_t start = equals + 6;
      const std::size_t end = line.find('"', start);
      if (end == std::string::npos) continue;
      std::string value = line.substr(start, end - start);
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      if (is_absolute(value)) folders.push_back(normal_form(value));
    }
    return folders;
  }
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

void for_each_entry_below(const std::string& root, std::string_view relative,
                          const std::function<void(std::string_view, EntryKind)>& visit) {
  const std::string folder = relative.empty() ? root : join(root, relative);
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

// Whether the entry `name` of the folder `parent` (an open descriptor, or AT_FDCWD with a full
// path as `name`) is a file that AppendFile holds open.
bool held_open(int parent, const char* name) {
  HeldFiles& held = held_files();
  std::lock_guard lock(held.mutex);
  const std::string_view own_name = file_name(name);
  for (const HeldFile& file : held.files) {
    if (file.name != own_name) continue;
    struct stat info {};
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == file.device &&
        info.st_ino == file.inode) {
      return true;
    }
  }
  return false;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

void delete_file(const std::string& path) {
  if (held_open(AT_FDCWD, path.c_str())) throw_errno("unlink", path, EBUSY);
  if (unlink(path.c_str()) != 0) throw_errno("unlink", path, errno);
}

// The folders from the root down to the current one stay open, so a run of deletions in one folder
// opens nothing and a move to a sibling opens one folder: no deletion resolves a whole path.
struct ConfinedFolder::State {
  std::string prefix;  // the root with its separator: every path handled starts with it
  UniqueFd root;
  std::vector<std::pair<std::string, UniqueFd>> chain;  // open folders below the root, in order

  // The descriptor of the folder that holds `path`'s last name, and that name. Throws when a
  // folder on the way is a link now, or cannot be opened.
  int parent_of(const std::string& path, const char*& name, bool& reused) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
      throw FileSystemError("Not below the folder being removed: '" + path + "'");
    }
    std::string_view rest = std::string_view(path).substr(prefix.size());
    int parent = root.get();
    reused = false;
    std::size_t depth = 0;
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos;
         slash = rest.find('/')) {
      const std::string_view folder = rest.substr(0, slash);
      rest.remove_prefix(slash + 1);
      if (folder.empty() || folder == "." || folder == "..") {
        throw FileSystemError("Not a plain name below the folder being removed: '" + path + "'");
      }
      if (depth < chain.size() && chain[depth].first == folder) {
        parent = chain[depth++].second.get();
        reused = true;
        continue;
      }
      chain.resize(depth);
      const std::string name_text(folder);
      UniqueFd opened(openat(parent, name_text.c_str(), FOLDER_FLAGS));
      if (!opened) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
          throw FileSystemError("'" + name_text +
                                "' is no longer the folder that was listed (a link or a file "
                                "stands in its place): '" +
                                path + "'");
        }
        throw_errno("openat", path, error);
      }
      parent = opened.get();
      chain.emplace_back(name_text, std::move(opened));
      ++depth;
    }
    if (rest.empty() || rest == "." || rest == "..") {
      throw FileSystemError("Not a plain name below the folder being removed: '" + path + "'");
    }
    name = path.c_str() + (path.size() - rest.size());
    return parent;
  }

  // `remove` on the entry; once more from the root when a folder reused from before had gone
  // (removed and made again meanwhile), so that the answer is about what the path names now.
  template <typename Remove>
  void on_entry(const std::string& path, Remove remove) {
    const char* name = nullptr;
    bool reused = false;
    int parent = parent_of(path, name, reused);
    if (remove(parent, name) == 0) return;
    if (errno == ENOENT && reused) {
      chain.clear();
      parent = parent_of(path, name, reused);
      if (remove(parent, name) == 0) return;
    }
  }
};

ConfinedFolder::ConfinedFolder(const std::string& root, RootLink root_link)
    : state_(std::make_unique<State>()) {
  state_->prefix = join(root, "");
  const int flags =
      O_PATH | O_DIRECTORY | O_CLOEXEC | (root_link == RootLink::refuse ? O_NOFOLLOW : 0);
  state_->root = UniqueFd(open(root.c_str(), flags));
  if (!state_->root) throw_errno("open", root, errno);
}

ConfinedFolder::~ConfinedFolder() = default;

void ConfinedFolder::delete_file(const std::string& path) {
  services().before_deletion(path);
  int error = 0;
  state_->on_entry(path, [&](int parent, const char* name) {
    if (held_open(parent, name)) {
      errno = error = EBUSY;
      return -1;
    }
    const int result = unlinkat(parent, name, 0);
    error = result == 0 ? 0 : errno;
    return result;
  });
  if (error != 0) throw_errno("unlink", path, error);
}

void ConfinedFolder::remove_empty_folder(const std::string& path) {
  services().before_deletion(path);
  int error = 0;
  state_->on_entry(path, [&](int parent, const char* name) {
    int result = unlinkat(parent, name, AT_REMOVEDIR);
    error = result == 0 ? 0 : errno;
    struct stat info {};
    // A link to a folder goes as the link alone.
    if (error == ENOTDIR && fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      result = unlinkat(parent, name, 0);
      error = result == 0 ? 0 : errno;
    }
    errno = error;
    return result;
  });
  if (error != 0) throw_errno("rmdir", path, error);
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

bool write_standard_output(std::string_view bytes) noexcept { return write_all(1, bytes); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::uint64_t file_size(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw_errno("lstat", path, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace platform
