// The one door to the operating system. Nothing else in the program includes <windows.h>.
//
// Windows services (registry, shell folder, DWM, process settings, child processes, locale,
// clock, own executable) sit behind a process-wide services object: the real Win32 one on
// Windows, one where every Windows service fails as an absent service does elsewhere, and a
// fake that tests install with `ScopedServices`. The file system, the environment and the
// temporary folder are free functions of the real system on every platform; tests give them
// sandboxes instead of fakes.
//
// Failure reporting: "missing" is an empty optional or a distinct outcome; every other failure
// is thrown as `PlatformError` (file-system calls: `FileSystemError`) whose text is the
// failure's own text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileSystemError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// ---------------------------------------------------------------------------------------------
// Windows services

enum class RegistryRoot { current_user, local_machine };

struct RegistryValue {
  enum class Type { number, text, other };
  Type type = Type::other;
  std::uint32_t number = 0;  // REG_DWORD
  std::string text;          // REG_SZ / REG_EXPAND_SZ, UTF-8, as stored
};

enum class RegistryDeleteOutcome { deleted, not_found, access_denied, failed };

struct RegistryDeletion {
  RegistryDeleteOutcome outcome = RegistryDeleteOutcome::failed;
  std::string error;  // the failure's text for access_denied and failed
};

// A high-contrast theme: on (HCF_HIGHCONTRASTON) or not, and its name ("High Contrast Black").
struct HighContrast {
  bool on = false;
  std::string scheme;
};

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Services {
 public:
  virtual ~Services() = default;

  // True where the Windows services exist at all.
  virtual bool windows_present() const = 0;

  // The value, or nullopt when the key or the value is missing; throws on refused access and
  // every other failure. The key is closed before returning.
  virtual std::optional<RegistryValue> registry_read(RegistryRoot root, const std::string& key,
                                                     const std::string& value_name) = 0;
  // A plain single-key delete in the 64-bit view.
  virtual RegistryDeletion registry_delete_key(RegistryRoot root, const std::string& key) = 0;

  // The shell's desktop folder of the current user (CSIDL_DESKTOPDIRECTORY); empty when the
  // shell names none; throws when the service is unavailable.
  virtual std::string shell_desktop_folder() = 0;

  // DwmSetWindowAttribute with a 4-byte signed value; returns the HRESULT. Throws when dwmapi
  // or its entry point cannot be reached.
  virtual std::int32_t dwm_set_window_attribute(std::uintptr_t hwnd, std::uint32_t attribute,
                                                std::int32_t value) = 0;
  // user32!SetWindowCompositionAttribute, reached by name at the time of the call; returns its
  // truth value. Throws when the entry point is missing.
  virtual std::int32_t set_window_composition_attribute(std::uintptr_t hwnd, void* data) = 0;

  // Process settings at start-up; throw when refused or unavailable.
  virtual void set_process_dpi_awareness(std::int32_t value) = 0;
  virtual void set_app_user_model_id(const std::string& id) = 0;

  // A hidden child whose output is drained and which is waited for at most `timeout`, then
  // killed; throws when it cannot start or timed out. args[0] is the program's full path.
  virtual void run_hidden_waited(const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout) = 0;
  // A hidden child, detached, never waited for; throws when it cannot start.
  virtual void start_hidden_detached(const std::vector<std::string>& args) = 0;

  // A hidden child started in `folder`, never waited for, for a script that names its files
  // relative to it (a path in a command text could be expanded). `none` detaches it from every
  // console (a windowed program); `hidden` gives it a console of its own without a window, which
  // a command interpreter's own commands then share instead of each opening one. Throws when it
  // cannot start; where the service is absent, always.
  enum class ChildConsole { none, hidden };
  virtual void start_hidden_detached_in(const std::vector<std::string>& args,
                                        const std::string& folder, ChildConsole console) {
    (void)args, (void)folder, (void)console;
    throw PlatformError("CreateProcessW is not available");
  }

  // The system folder (GetSystemDirectoryW); throws when unavailable.
  virtual std::string system_directory() = 0;

  // ShutdownBlockReasonCreate / ShutdownBlockReasonDestroy on a top-level window: the reason
  // Windows shows when the window refuses a log-off or shutdown. Throw when refused or
  // unavailable (the default, as where the service is absent).
  virtual void shutdown_block_reason_create(std::uintptr_t hwnd, const std::string& reason);
  virtual void shutdown_block_reason_destroy(std::uintptr_t hwnd);

  // SystemParametersInfoW(SPI_GETHIGHCONTRAST). Throws when refused or unavailable (the
  // default, as where the service is absent).
  virtual HighContrast high_contrast();

  virtual std::optional<std::string> user_default_locale_name() = 0;
  virtual LocalTime local_time_now() = 0;
  virtual std::string executable_path() = 0;
  virtual std::uint32_t process_id() = 0;
  virtual bool packaged_mode() = 0;

  // ---- The system's own protected folders. Defaults behave as the absent services do.
  // The shell's known folders (SHGetKnownFolderPath: the profile and its user folders, Public,
  // ProgramData, Program Files, Windows, AppData, the Start menu, ...); elsewhere the home folder
  // from the password database and the XDG user folders. Empty where the service is absent;
  // never throws.
  virtual std::vector<std::string> known_folders() { return {}; }
  // The current user's profile folder as the system knows it (GetUserProfileDirectoryW), whatever
  // the environment says; nullopt where absent.
  virtual std::optional<std::string> user_profile_folder() { return std::nullopt; }

  // ---- Test seams of `ConfinedFolder`; the real services change nothing.
  // Called before each deletion or folder removal, with the path about to go.
  virtual void before_deletion(const std::string& path) { (void)path; }
  // True to have the folder at `path`, on the way to something deleted, count as a link or
  // junction that was swapped in for the folder listed (Windows, where Wine cannot make one).
  virtual bool counts_as_swapped_folder(const std::string& path) {
    (void)path;
    return false;
  }
  // Called each time the POSIX-semantics delete is tried (Windows).
  virtual void posix_delete_tried() {}

  // ---- Questions a dry run asks; nothing is changed. Where the service is absent they throw, as
  // every absent service does.
  // The ids of the running processes whose image name is `image_name`, letter case ignored,
  // found by enumerating processes.
  virtual std::vector<std::uint32_t> running_processes(const std::string& image_name);
  // True when `key` exists under `root` (also when reading it is refused); throws on other
  // failures.
  virtual bool registry_key_exists(RegistryRoot root, const std::string& key);
};

// How the program was built: true for the installed, packaged executable. The native services'
// `packaged_mode` answers this.
bool built_as_packaged();

// The services of this platform (Win32 or "absent"), created on first use.
Services& native_services();
// The services in force: the native ones unless a test installed others.
Services& services();

// Installs `replacement` for the scope's lifetime. Not for concurrent use with other scopes.
class ScopedServices {
 public:
  explicit ScopedServices(Services& replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services* previous_;
};

// A child's command line: arguments joined by blanks, an argument that is empty or holds a
// blank or a tab enclosed in double quotes.
std::string build_command_line(const std::vector<std::string>& args);

// The full path of a program in the system folder, so that no search can find a planted file
// of the same name first. Throws when the system folder is unavailable.
std::string system_program(std::string_view file_name);

// ---------------------------------------------------------------------------------------------
// One holder at a time

// A lock that one holder in the user's session has at a time, whichever process it is in: a
// named mutex in the session's namespace ("Local\\<name>") on Windows, elsewhere the lock file
// "<name>.lock" in the temporary folder, locked while held and deleted on release. On Windows a
// thread that holds it would get it again, as a mutex does; no caller takes it twice.
class SessionLock {
 public:
  // The lock, once it is free within `wait`; nullptr when another holder keeps it that long.
  // Throws PlatformError when the lock cannot be made at all.
  static std::unique_ptr<SessionLock> try_acquire(const std::string& name,
                                                  std::chrono::milliseconds wait);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  SessionLock(std::intptr_t handle, std::string path);
  std::intptr_t handle_;
  std::string path_;
};

// ---------------------------------------------------------------------------------------------
// Environment, temporary folder

// The variable's value, or nullopt when unset. Wide on Windows.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The system temporary folder, without a trailing separator. Throws when none is usable, a
// relative one included.
std::string temp_folder();
// `folder` itself when it is absolute; throws PlatformError otherwise.
std::string checked_temp_folder(std::string folder);

// ---------------------------------------------------------------------------------------------
// Paths and the file system. Paths are UTF-8 text; on Windows every call goes through the
// `\\?\` form so long paths behave like short ones.

#ifdef _WIN32
inline constexpr char SEPARATOR = '\\';
inline constexpr bool NAMES_IGNORE_CASE = true;
#else
inline constexpr char SEPARATOR = '/';
inline constexpr bool NAMES_IGNORE_CASE = false;
#endif

// `folder` and `name` joined by one separator; `name` alone when `folder` is empty.
std::string join(std::string_view folder, std::string_view name);
// The last component of a path.
std::string_view file_name(std::string_view path);
// True for a full path: "C:\..." or "\\server\..." on Windows, "/..." elsewhere. A relative
// path would be resolved against whatever the current folder happens to be.
bool is_absolute(std::string_view path);
// Separators made native and trailing separators dropped (a root keeps its own).
std::string normal_form(std::string_view path);

// Names compared as this platform's file system compares them.
bool same_name(std::string_view a, std::string_view b);
// "*" matches any run of characters; the whole name must match; letter case as `same_name`.
bool name_matches(std::string_view pattern, std::string_view name);

enum class EntryKind { missing, file, folder, link_to_file, link_to_folder, other };

// What is at `path`, without following a final link (a dangling link is `link_to_file`).
// Throws for failures other than absence.
EntryKind entry_kind(const std::string& path);

// The path of what `path` names once every link, junction, short (8.3) name and ".." has been
// resolved by the system itself; nullopt when it cannot be resolved (absent, for instance).
std::optional<std::string> final_path(const std::string& path);

// Existence and type tests that follow links; false when absent; throw for other failures.
bool exists(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_folder(const std::string& path);

// Calls `visit` with the name and kind of each direct entry of `folder` ("." and ".." left
// out), in listing order. Throws when the folder cannot be listed.
void for_each_entry(const std::string& folder,
                    const std::function<void(std::string_view, EntryKind)>& visit);
// The same for the folder `relative` (names joined by the separator, "" for `root` itself) below
// `root`: the relative names are used exactly as they stand, never normalised.
void for_each_entry_below(const std::string& root, std::string_view relative,
                          const std::function<void(std::string_view, EntryKind)>& visit);

// The names of a folder's direct entries, in listing order. Throws when it cannot be listed.
std::vector<std::string> list_folder(const std::string& path);

// Every entry below `root` at every depth, reported once each, never descending into a link
// to a folder; a folder that cannot be listed is passed over silently with all below it. A
// failure thrown by `visit` ends the walk and reaches the caller.
// `visit` receives the entry's full path and its kind; `unlisted`, when given, the full path of
// each folder passed over (the root included) and the listing's failure text.
void walk(const std::string& root, const std::function<void(std::string_view, EntryKind)>& visit,
          const std::function<void(std::string_view, const std::string&)>& unlisted = {});

// A plain delete of one file or file link: no attribute is changed. Throws on failure.
void delete_file(const std::string& path);

// Removal of one empty folder, or of a link to a folder (the link alone). Throws on failure.
void remove_empty_folder(const std::string& path);

// Deletions below one folder that reach nothing outside it, however its subfolders are swapped for
// links meanwhile. Paths are the root joined with names exactly as a listing gave them; they are
// never normalised again, so names ending in dots or blanks are the files they are.
// Each folder below the root is opened relative to the folder above it, as itself and never
// through a link (one found there is refused), and each entry is removed by its name relative to
// its folder, as `rm -rf` does: elsewhere with openat(O_NOFOLLOW) and unlinkat; on Windows with
// NtCreateFile relative to the folder's handle (FILE_OPEN_REPARSE_POINT, a reparse point in the
// place of a folder refused) and deleted through the entry's own handle, with the POSIX-semantics
// disposition, else the classic one on the same handle.
// What fails the check is not touched: a FileSystemError says why.
class ConfinedFolder {
 public:
  enum class RootLink { follow, refuse };
  // Throws FileSystemError when `root` cannot be opened as a folder (or, with `refuse`, is a link).
  explicit ConfinedFolder(const std::string& root, RootLink root_link = RootLink::follow);
  ~ConfinedFolder();
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  // A plain delete of the file or file link at `path`; no attribute is changed. Throws on failure.
  void delete_file(const std::string& path);
  // Removal of the empty folder, or of the link to a folder (the link alone), at `path`. Throws on
  // failure, a folder that is not empty included.
  void remove_empty_folder(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Volumes on which the POSIX-semantics delete was refused as unsupported (FAT32, exFAT, many
// network shares, older Windows, Wine): later deletes there go straight to the classic delete,
// while a volume that supports it keeps using it. Safe for concurrent use.
class PosixDeleteRefusals {
 public:
  bool refused(std::uint64_t volume) const {
    const std::lock_guard lock(mutex_);
    return refused_locked(volume);
  }
  void remember(std::uint64_t volume) {
    const std::lock_guard lock(mutex_);
    if (!refused_locked(volume)) volumes_.push_back(volume);
  }

 private:
  bool refused_locked(std::uint64_t volume) const {
    for (const std::uint64_t known : volumes_) {
      if (known == volume) return true;
    }
    return false;
  }
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> volumes_;
};

enum class DispositionOutcome { deleted, unsupported };
// One deletion on `volume`: `posix_delete` (which throws for every refusal but "unsupported")
// unless the volume refused it before, then `classic_delete` where it was refused.
void delete_on_volume(PosixDeleteRefusals& refusals, std::uint64_t volume,
                      const std::function<DispositionOutcome()>& posix_delete,
                      const std::function<void()>& classic_delete);

enum class TreeFailures { stop_and_throw, ignore };
// Removes a folder with everything in it, links inside it as links. A `path` that is itself a
// link or a file is left alone (with `stop_and_throw` that is reported as a failure).
void remove_tree(const std::string& path, TreeFailures failures);

// Writes `bytes` to `path`, replacing any file there. Throws on failure.
void write_file(const std::string& path, std::string_view bytes);

// A file opened for appending and created if missing; on Windows others may read and write it
// but not delete it while it is open.
class AppendFile {
 public:
  explicit AppendFile(const std::string& path);  // throws PlatformError
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // One write handed to the operating system at once (no buffer of our own); false on failure.
  bool append(std::string_view bytes) noexcept;

 private:
  std::intptr_t handle_;
};

// Writes to the standard error stream; false (and harmless) where the process has none.
bool write_standard_error(std::string_view bytes) noexcept;

// ---------------------------------------------------------------------------------------------
// Console programs

// Writes to the standard output stream; false (and harmless) where the process has none.
bool write_standard_output(std::string_view bytes) noexcept;

// The arguments after the program's own name, in UTF-8. On Windows they are read from the wide
// command line, so that a Cyrillic path survives whatever the code page; `argv` serves elsewhere.
std::vector<std::string> program_arguments(int argc, char** argv);

// The size in bytes of a file; of a link its own size, never its target's. Throws on failure,
// absence included.
std::uint64_t file_size(const std::string& path);

}  // namespace platform
