// The platform door on Windows: the real Win32 services, file system and environment.
// Text is UTF-8 inside the program and UTF-16 at every call; file paths go through the `\\?\`
// form so that deep installations behave like shallow ones.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>
// After <windows.h>, which they build on.
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <userenv.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "installer/windows_platform.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------------------------
// Handles

template <typename Traits>
class Unique {
 public:
  using Type = typename Traits::Type;

  Unique() = default;
  explicit Unique(Type value) : value_(value) {}
  ~Unique() { reset(); }
  Unique(Unique&& other) noexcept : value_(other.release()) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  Type get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::invalid(); }
  Type release() { return std::exchange(value_, Traits::invalid()); }
  void reset(Type value = Traits::invalid()) {
    if (*this) Traits::close(value_);
    value_ = value;
  }
  // For calls that hand a new handle back through a pointer.
  Type* put() {
    reset();
    return &value_;
  }

 private:
  Type value_ = Traits::invalid();
};

struct KeyTraits {
  using Type = HKEY;
  static Type invalid() { return nullptr; }
  static void close(Type key) { RegCloseKey(key); }
};

// Process, thread and pipe handles: null means none.
struct HandleTraits {
  using Type = HANDLE;
  static Type invalid() { return nullptr; }
  static void close(Type handle) { CloseHandle(handle); }
};

// File handles: CreateFileW reports failure with INVALID_HANDLE_VALUE.
struct FileTraits {
  using Type = HANDLE;
  static Type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Type handle) { CloseHandle(handle); }
};

struct FindTraits {
  using Type = HANDLE;
  static Type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Type handle) { FindClose(handle); }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type invalid() { return nullptr; }
  static void close(Type module) { FreeLibrary(module); }
};

using UniqueKey = Unique<KeyTraits>;
using UniqueHandle = Unique<HandleTraits>;
using UniqueFile = Unique<FileTraits>;
using UniqueFind = Unique<FindTraits>;
using UniqueModule = Unique<ModuleTraits>;

// ---------------------------------------------------------------------------------------------
// Text

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

// "[WinError 5] Access is denied": the system's own text, as the user's Windows words it.
std::string error_text(DWORD code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, 512, nullptr);
  while (length > 0 && (buffer[length - 1] <= L' ' || buffer[length - 1] == L'.')) --length;
  const std::string message = length > 0 ? narrow({buffer, length}) : "Unknown error";
  return "[WinError " + std::to_string(static_cast<long>(code)) + "] " + message;
}

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string("HRESULT ") + code;
}

[[noreturn]] void fail(const char* call, DWORD code) {
  throw PlatformError(std::string(call) + " failed: " + error_text(code));
}

[[noreturn]] void fail_on_path(const char* call, const std::string& path, DWORD code) {
  throw FileSystemError(std::string(call) + " failed: " + error_text(code) + ": '" +
                        normal_form(path) + "'");
}

// ---------------------------------------------------------------------------------------------
// Paths

// Only these say the item is not there (a name no file system accepts cannot name anything). A
// share or drive that cannot be reached (ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME, ERROR_NOT_READY,
// ...) says nothing of the kind, and must never let a run report what it could not see as removed.
bool is_absence(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// True for a drive or UNC path written with backslashes alone, with no empty, "." or ".."
// component: nothing in it needs resolving, so it is taken exactly as written. That keeps names
// ending in dots or blanks ("sub.", "...", ".. ") the names the listing gave, where full-path
// normalisation would strip them into other names (even the install folder or its parent).
bool plain_full_path(std::wstring_view text) {
  std::size_t at = 0;
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\' &&
      ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'))) {
    at = 3;
  } else if (text.size() >= 3 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'?' &&
             text[2] != L'.') {
    at = 2;
  } else {
    return false;
  }
  if (at == text.size()) return true;  // "C:\"
  while (at <= text.size()) {
    std::size_t end = text.find(L'\\', at);
    if (end == std::wstring_view::npos) end = text.size();
    const std::wstring_view name = text.substr(at, end - at);
    if (name.empty() || name == L"." || name == L"..") return false;
    at = end + 1;
  }
  return true;
}

// The `\\?\` form of `path` made absolute; a UNC path becomes `\\?\UNC\server\share\...`.
std::wstring long_form(const std::string& path) {
  std::wstring text = wide(path);
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) return text;
  if (plain_full_path(text)) {
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) fail_on_path("GetFullPathNameW", path, GetLastError());
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

EntryKind kind_of_attributes(DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return folder ? EntryKind::link_to_folder : EntryKind::link_to_file;
  }
  return folder ? EntryKind::folder : EntryKind::file;
}

// The attributes of what `path` names after links are followed; nullopt when it is absent
// (a dangling link included).
std::optional<DWORD> attributes_following(const std::string& path) {
  if (path.empty()) return std::nullopt;  // names nothing, as on every other system
  const std::wstring target = long_form(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_absence(code)) return std::nullopt;
    fail_on_path("GetFileAttributesW", path, code);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT resolves the link to its target.
  UniqueFile file(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (is_absence(code)) return std::nullopt;
    fail_on_path("CreateFileW", path, code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    fail_on_path("GetFileInformationByHandle", path, GetLastError());
  }
  return info.dwFileAttributes;
}

// The path the system reached `object` by, every junction and link on the way resolved, in
// `form`; 0 with the failure's code in `code` when it cannot be told.
std::wstring final_path_of(HANDLE object, DWORD form, DWORD& code) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(object, text.data(), static_cast<DWORD>(text.size()), form);
    if (length == 0) {
      // Wine answers a short buffer with this failure instead of the length it needs.
      code = GetLastError();
      if (code != ERROR_MORE_DATA || text.size() >= 65536) return {};
      text.resize(text.size() * 2);
      continue;
    }
    if (length < text.size()) {
      text.resize(length);
      code = ERROR_SUCCESS;
      return text;
    }
    text.resize(length + 1);
  }
}

bool write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Services helpers

HKEY root_key(RegistryRoot root) {
  return root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool is_missing_key(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

RegistryValue registry_value(DWORD type, const std::vector<BYTE>& data) {
  RegistryValue value;
  if (type == REG_DWORD) {
    value.type = RegistryValue::Type::number;
    std::memcpy(&value.number, data.data(), std::min<std::size_t>(data.size(), 4));
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    // Windows reads a string value up to its first NUL; the rest must not reach a path.
    text.resize(std::min(text.size(), text.find(L'\0')));
    value.type = RegistryValue::Type::text;
    value.text = narrow(text);
  }
  return value;
}

std::wstring system_directory_wide() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) fail("GetSystemDirectoryW", GetLastError());
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

// A system DLL loaded by its full path for the time of one call, so that a copy planted beside
// the executable is never loaded in its place.
UniqueModule load_system_library(const wchar_t* name) {
  const std::wstring path = system_directory_wide() + L"\\" + name;
  UniqueModule module(LoadLibraryW(path.c_str()));
  if (!module) {
    throw PlatformError(narrow(name) + " cannot be loaded: " + error_text(GetLastError()));
  }
  return module;
}

template <typename Function>
Function entry_point(const UniqueModule& module, const char* name) {
  const FARPROC address = GetProcAddress(module.get(), name);
  if (address == nullptr) {
    throw PlatformError(std::string(name) + " is not available: " + error_text(GetLastError()));
  }
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

std::string seconds_text(std::chrono::milliseconds timeout) {
  const long long ms = timeout.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
}

// Reads whatever the child has written so far without ever blocking; `open` turns false once
// every writer has closed its end.
void drain(HANDLE pipe, bool& open) {
  char buffer[65536];
  while (open) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      open = false;
      return;
    }
    if (available == 0) return;
    DWORD read = 0;
    const DWORD wanted = std::min<DWORD>(available, sizeof buffer);
    if (!ReadFile(pipe, buffer, wanted, &read, nullptr) || read == 0) open = false;
  }
}

// The one list of handles a waited child may inherit.
class InheritedHandles {
 public:
  explicit InheritedHandles(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      fail("InitializeProcThreadAttributeList", GetLastError());
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_,
                                   sizeof handle_, nullptr, nullptr)) {
      const DWORD code = GetLastError();
      DeleteProcThreadAttributeList(list_);
      fail("UpdateProcThreadAttribute", code);
    }
  }
  ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handle_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Child {
  UniqueHandle process;
  UniqueHandle thread;
};

Child create_process(const std::vector<std::string>& args, DWORD flags, bool inherit,
                     STARTUPINFOW& startup, const wchar_t* folder) {
  if (args.empty()) throw PlatformError("CreateProcessW failed: no program given");
  const std::wstring program = wide(args[0]);
  std::wstring command_line = wide(build_command_line(args));
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit, flags,
                      nullptr, folder, &startup, &info)) {
    fail_on_path("CreateProcessW", args[0], GetLastError());
  }
  return {UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

void kill(HANDLE process) {
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 5000);
}

// ---------------------------------------------------------------------------------------------

class Win32Services final : public Services {
 public:
  bool windows_present() const override { return true; }

  std::optional<RegistryValue> registry_read(RegistryRoot root, const std::string& key,
                                             const std::string& value_name) override {
    UniqueKey opened;
    const LSTATUS status =
        RegOpenKeyExW(root_key(root), wide(key).c_str(), 0, KEY_QUERY_VALUE, opened.put());
    if (is_missing_key(status)) return std::nullopt;
    if (status != ERROR_SUCCESS) throw PlatformError(error_text(static_cast<DWORD>(status)));
    const std::wstring name = wide(value_name);
    std::vector<BYTE> data(64);
    for (;;) {
      DWORD type = REG_NONE;
      DWORD size = static_cast<DWORD>(data.size());
      const LSTATUS query =
          RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, data.data(), &size);
      if (query == ERROR_MORE_DATA) {
        data.resize(size);
        continue;
      }
      if (is_missing_key(query)) return std::nullopt;
      if (query != ERROR_SUCCESS) throw PlatformError(error_text(static_cast<DWORD>(query)));
      data.resize(size);
      return registry_value(type, data);
    }
  }

  RegistryDeletion registry_delete_key(RegistryRoot root, const std::string& key) override {
    const LSTATUS status = RegDeleteKeyW(root_key(root), wide(key).c_str());
    if (status == ERROR_SUCCESS) return {RegistryDeleteOutcome::deleted, {}};
    const std::string text = error_text(static_cast<DWORD>(status));
    if (is_missing_key(status)) return {RegistryDeleteOutcome::not_found, text};
    if (status == ERROR_ACCESS_DENIED) return {RegistryDeleteOutcome::access_denied, text};
    return {RegistryDeleteOutcome::failed, text};
  }

  std::string shell_desktop_folder() override {
    wchar_t buffer[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, buffer);
    buffer[MAX_PATH - 1] = L'\0';
    return narrow(buffer);
  }

  std::int32_t dwm_set_window_attribute(std::uintptr_t hwnd, std::uint32_t attribute,
                                        std::int32_t value) override {
    using Function = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    const UniqueModule module = load_system_library(L"dwmapi.dll");
    const auto function = entry_point<Function>(module, "DwmSetWindowAttribute");
    return function(reinterpret_cast<HWND>(hwnd), attribute, &value, sizeof value);
  }

  std::int32_t set_window_composition_attribute(std::uintptr_t hwnd, void* data) override {
    using Function = BOOL(WINAPI*)(HWND, void*);
    const UniqueModule module = load_system_library(L"user32.dll");
    const auto function = entry_point<Function>(module, "SetWindowCompositionAttribute");
    return function(reinterpret_cast<HWND>(hwnd), data);
  }

  void set_process_dpi_awareness(std::int32_t value) override {
    using Function = HRESULT(WINAPI*)(int);
    const UniqueModule module = load_system_library(L"shcore.dll");
    const HRESULT result = entry_point<Function>(module, "SetProcessDpiAwareness")(value);
    if (FAILED(result)) {
      throw PlatformError("SetProcessDpiAwareness failed: " + hresult_text(result));
    }
  }

  void set_app_user_model_id(const std::string& id) override {
    using Function = HRESULT(WINAPI*)(PCWSTR);
    const UniqueModule module = load_system_library(L"shell32.dll");
    const auto function = entry_point<Function>(module, "SetCurrentProcessExplicitAppUserModelID");
    const HRESULT result = function(wide(id).c_str());
    if (FAILED(result)) {
      throw PlatformError("SetCurrentProcessExplicitAppUserModelID failed: " +
                          hresult_text(result));
    }
  }

  void run_hidden_waited(const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) override {
    UniqueHandle read_end, write_end;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(read_end.put(), write_end.put(), &inheritable, 1 << 16)) {
      fail("CreatePipe", GetLastError());
    }
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    // Only the pipe's write end reaches the child, whatever other thread made inheritable.
    const InheritedHandles inherited(write_end.get());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdOutput = write_end.get();
    startup.StartupInfo.hStdError = write_end.get();
    startup.lpAttributeList = inherited.get();
    const Child child = create_process(args, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, TRUE,
                                       startup.StartupInfo, nullptr);
    // Our copy of the write end would keep the pipe open after the child has ended.
    write_end.reset();

    // Bounded so that the deadline cannot overflow; about 24 days is no limit in practice.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::clamp(timeout, std::chrono::milliseconds(0), std::chrono::milliseconds(INFINITE - 1));
    bool open = true;
    for (;;) {
      drain(read_end.get(), open);
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const DWORD slice = static_cast<DWORD>(std::clamp<long long>(
          open ? std::min<long long>(left.count(), 10) : left.count(), 0, INFINITE - 1));
      const DWORD waited = WaitForSingleObject(child.process.get(), slice);
      if (waited == WAIT_OBJECT_0) {
        drain(read_end.get(), open);
        return;
      }
      if (waited == WAIT_FAILED) {
        const DWORD code = GetLastError();
        kill(child.process.get());
        fail("WaitForSingleObject", code);
      }
      if (left.count() <= 0) {
        kill(child.process.get());
        throw PlatformError("Command '" + build_command_line(args) + "' timed out after " +
                            seconds_text(timeout) + " seconds");
      }
    }
  }

  void start_hidden_detached(const std::vector<std::string>& args) override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // The child outlives us and must not hold our current folder, which may be the very folder
    // it is started to remove.
    const std::wstring folder = system_directory_wide();
    create_process(args, CREATE_NO_WINDOW | DETACHED_PROCESS, FALSE, startup, folder.c_str());
  }

  void start_hidden_detached_in(const std::vector<std::string>& args, const std::string& folder,
                                ChildConsole console) override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    const DWORD flags =
        console == ChildConsole::none ? CREATE_NO_WINDOW | DETACHED_PROCESS : CREATE_NO_WINDOW;
    // The plain form: cmd.exe refuses a `\\?\` current folder and would start elsewhere.
    create_process(args, flags, FALSE, startup, wide(normal_form(folder)).c_str());
  }

  std::string system_directory() override { return narrow(system_directory_wide()); }

  void shutdown_block_reason_create(std::uintptr_t hwnd, const std::string& reason) override {
    if (!ShutdownBlockReasonCreate(reinterpret_cast<HWND>(hwnd), wide(reason).c_str())) {
      fail("ShutdownBlockReasonCreate", GetLastError());
    }
  }
  void shutdown_block_reason_destroy(std::uintptr_t hwnd) override {
    if (!ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(hwnd))) {
      fail("ShutdownBlockReasonDestroy", GetLastError());
    }
  }

  HighContrast high_contrast() override {
    HIGHCONTRASTW state{};
    state.cbSize = sizeof state;
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof state, &state, 0)) {
      fail("SystemParametersInfoW", GetLastError());
    }
    return {(state.dwFlags & HCF_HIGHCONTRASTON) != 0,
            state.lpszDefaultScheme != nullptr ? narrow(state.lpszDefaultScheme) : std::string()};
  }

  std::optional<std::string> user_default_locale_name() override {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return std::nullopt;
    return narrow(buffer);
  }

  LocalTime local_time_now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds};
  }

  std::string executable_path() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) fail("GetModuleFileNameW", GetLastError());
      if (length < path.size()) {
        path.resize(length);
        return narrow(path);
      }
      path.resize(path.size() * 2);
    }
  }

  std::uint32_t process_id() override { return GetCurrentProcessId(); }
  bool packaged_mode() override { return built_as_packaged(); }

  std::vector<std::string> known_folders() override {
    // The user's own folders wherever they are redirected, the shared ones, and the system's.
    static const KNOWNFOLDERID* const FOLDERS[] = {
        &FOLDERID_Profile,        &FOLDERID_Desktop,         &FOLDERID_Documents,
        &FOLDERID_Downloads,      &FOLDERID_Music,           &FOLDERID_Pictures,
        &FOLDERID_Videos,         &FOLDERID_SavedGames,      &FOLDERID_Contacts,
        &FOLDERID_Favorites,      &FOLDERID_Links,           &FOLDERID_Public,
        &FOLDERID_PublicDesktop,  &FOLDERID_PublicDocuments, &FOLDERID_ProgramData,
        &FOLDERID_ProgramFiles,   &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFilesX64,
        &FOLDERID_Windows,        &FOLDERID_System,          &FOLDERID_SystemX86,
        &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData,    &FOLDERID_LocalAppDataLow,
        &FOLDERID_StartMenu,      &FOLDERID_Programs,        &FOLDERID_CommonStartMenu,
        &FOLDERID_CommonPrograms, &FOLDERID_UserProfiles,
    };
    std::vector<std::string> folders;
    for (const KNOWNFOLDERID* id : FOLDERS) {
      PWSTR path = nullptr;
      // Not verified: a redirected folder that does not exist yet is protected all the same.
      const HRESULT result = SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path);
      if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') folders.push_back(narrow(path));
      CoTaskMemFree(path);
    }
    return folders;
  }

  std::optional<std::string> user_profile_folder() override {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::nullopt;
    DWORD size = 0;
    GetUserProfileDirectoryW(token.get(), nullptr, &size);
    if (size == 0) return std::nullopt;
    std::wstring folder(size, L'\0');
    if (!GetUserProfileDirectoryW(token.get(), folder.data(), &size)) return std::nullopt;
    folder.resize(std::min<std::size_t>(folder.size(), folder.find(L'\0')));
    if (folder.empty()) return std::nullopt;
    return narrow(folder);
  }

  std::vector<std::uint32_t> running_processes(const std::string& image_name) override {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) fail("CreateToolhelp32Snapshot", GetLastError());
    const std::wstring image = wide(image_name);
    std::vector<std::uint32_t> ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
      if (CompareStringOrdinal(entry.szExeFile, -1, image.c_str(), -1, TRUE) == CSTR_EQUAL) {
        ids.push_back(entry.th32ProcessID);
      }
    }
    return ids;
  }

  bool registry_key_exists(RegistryRoot root, const std::string& key) override {
    UniqueKey opened;
    const LSTATUS status =
        RegOpenKeyExW(root_key(root), wide(key).c_str(), 0, KEY_QUERY_VALUE, opened.put());
    if (is_missing_key(status)) return false;
    // A key we may not read is still there for the delete to try.
    if (status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED) return true;
    throw PlatformError(error_text(static_cast<DWORD>(status)));
  }
};

// The record of FileDispositionInfoEx, which older SDK headers lack.
constexpr auto FILE_DISPOSITION_INFO_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD DISPOSITION_DELETE = 0x1;
constexpr DWORD DISPOSITION_POSIX_SEMANTICS = 0x2;
struct DispositionInfoEx {
  DWORD flags;
};

// Whether a refusal of the POSIX-semantics delete means "not supported here" rather than "not
// allowed": only then is the classic delete tried.
bool posix_delete_unsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_FUNCTION ||
         code == ERROR_NOT_SUPPORTED;
}

}  // namespace

Services& native_services() {
  static Win32Services instance;
  return instance;
}

// ---------------------------------------------------------------------------------------------
// One holder at a time

std::unique_ptr<SessionLock> SessionLock::try_acquire(const std::string& name,
                                                      std::chrono::milliseconds wait) {
  const std::wstring object_name = L"Local\\" + wide(name);
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, object_name.c_str()));
  if (!mutex) {
    // A mutex of that name made by another account of this session refuses us its handle:
    // someone holds it, and it is not ours to take.
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) return nullptr;
    fail("CreateMutexW", code);
  }
  const DWORD waited = WaitForSingleObject(
      mutex.get(), static_cast<DWORD>(std::min<long long>(wait.count(), INFINITE - 1)));
  // An abandoned mutex is one whose holder ended without letting go: it is ours now.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    return std::unique_ptr<SessionLock>(
        new SessionLock(reinterpret_cast<std::intptr_t>(mutex.release()), {}));
  }
  if (waited == WAIT_TIMEOUT) return nullptr;
  fail("WaitForSingleObject", GetLastError());
}

SessionLock::SessionLock(std::intptr_t handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

SessionLock::~SessionLock() {
  UniqueHandle mutex(reinterpret_cast<HANDLE>(handle_));
  ReleaseMutex(mutex.get());
}

// ---------------------------------------------------------------------------------------------
// Environment, temporary folder

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring key = wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow(value);
    }
    value.resize(length);
  }
}

void set_env(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_env(const std::string& name) { SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

std::string temp_folder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) fail("GetTempPathW", GetLastError());
    if (length < folder.size()) {
      folder.resize(length);
      return checked_temp_folder(normal_form(narrow(folder)));
    }
    folder.resize(length);
  }
}

// ---------------------------------------------------------------------------------------------
// File system

bool same_name(std::string_view a, std::string_view b) {
  const std::wstring left = wide(a), right = wide(b);
  return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

EntryKind entry_kind(const std::string& path) {
  if (path.empty()) return EntryKind::missing;
  const DWORD attributes = GetFileAttributesW(long_form(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_absence(code)) return EntryKind::missing;
    fail_on_path("GetFileAttributesW", path, code);
  }
  return kind_of_attributes(attributes);
}

std::optional<std::string> final_path(const std::string& path) try {
  if (path.empty()) return std::nullopt;
  UniqueFile folder(CreateFileW(long_form(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return std::nullopt;
  DWORD code = ERROR_SUCCESS;
  const std::wstring text = final_path_of(folder.get(), 0, code);
  if (text.empty()) return std::nullopt;
  // Back from the `\\?\` form to the form people and the guard read.
  if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) return narrow(L"\\\\" + text.substr(8));
  if (text.rfind(L"\\\\?\\", 0) == 0) return narrow(text.substr(4));
  return narrow(text);
} catch (const PlatformError&) {
  return std::nullopt;
}

bool exists(const std::string& path) { return attributes_following(path).has_value(); }

bool is_regular_file(const std::string& path) {
  const auto attributes = attributes_following(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_folder(const std::string& path) {
  const auto attributes = attributes_following(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void for_each_entry_below(const std::string& root, std::string_view relative,
                          const std::function<void(std::string_view, EntryKind)>& visit) {
  std::wstring pattern = long_form(root);
  if (pattern.back() != L'\\') pattern += L'\\';
  if (!relative.empty()) pattern += wide(relative) + L'\\';
  pattern += L'*';
  const std::string folder = relative.empty() ? root : join(root, relative);
  WIN32_FIND_DATAW data{};
  UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return;  // a drive root with nothing on it
    fail_on_path("FindFirstFileExW", folder, code);
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    visit(narrow(name), kind_of_attributes(data.dwFileAttributes));
  } while (FindNextFileW(find.get(), &data));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) fail_on_path("FindNextFileW", folder, code);
}

namespace {

// Marks the open object for deletion: with POSIX semantics where `volume` has not refused them,
// so that its name is gone when this returns even where another program holds it open with
// delete sharing; else the classic way, on the same handle, so that the name goes as the handle
// closes. No attribute is touched, so a read-only file is refused as a plain delete refuses it.
void delete_through(HANDLE object, const std::string& path, PosixDeleteRefusals& refusals,
                    std::uint64_t volume) {
  delete_on_volume(
      refusals, volume,
      [&] {
        services().posix_delete_tried();
        DispositionInfoEx disposition{DISPOSITION_DELETE | DISPOSITION_POSIX_SEMANTICS};
        if (SetFileInformationByHandle(object, FILE_DISPOSITION_INFO_EX_CLASS, &disposition,
                                       sizeof disposition)) {
          return DispositionOutcome::deleted;
        }
        const DWORD code = GetLastError();
        if (!posix_delete_unsupported(code)) fail_on_path("SetFileInformationByHandle", path, code);
        return DispositionOutcome::unsupported;
      },
      [&] {
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (!SetFileInformationByHandle(object, FileDispositionInfo, &disposition,
                                        sizeof disposition)) {
          fail_on_path("SetFileInformationByHandle", path, GetLastError());
        }
      });
}

// The object itself, never what a final link names; `folder` for folders and links to them.
UniqueFile open_for_deletion(const std::wstring& target, const std::string& path, bool folder) {
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  UniqueFile object(CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr));
  if (!object) fail_on_path("CreateFileW", path, GetLastError());
  return object;
}

// Values of NtCreateFile, kept apart from the SDK's macros, which not every SDK defines.
constexpr ULONG NT_OPEN_EXISTING = 0x00000001;       // FILE_OPEN
constexpr ULONG NT_FOLDER = 0x00000001;              // FILE_DIRECTORY_FILE
constexpr ULONG NT_SYNCHRONOUS = 0x00000020;         // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NT_NOT_A_FOLDER = 0x00000040;        // FILE_NON_DIRECTORY_FILE
constexpr ULONG NT_DELETE_ON_CLOSE = 0x00001000;     // FILE_DELETE_ON_CLOSE
constexpr ULONG NT_BACKUP_INTENT = 0x00004000;       // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG NT_OPEN_REPARSE_POINT = 0x00200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG NT_CASE_INSENSITIVE = 0x00000040;    // OBJ_CASE_INSENSITIVE

// The entry `name` of the open folder `parent`, opened relative to that handle: the name is the
// one component it is, never normalised, and a link or junction it names is opened as itself.
// Empty, with the system's error code, when it cannot be opened.
UniqueFile open_below(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                      DWORD& code) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  attributes.Attributes = NT_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status_block{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status_block, nullptr, 0,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NT_OPEN_EXISTING,
                   options | NT_OPEN_REPARSE_POINT | NT_SYNCHRONOUS, nullptr, 0);
  if (status < 0) {
    code = RtlNtStatusToDosError(status);
    return UniqueFile();
  }
  code = ERROR_SUCCESS;
  return UniqueFile(opened);
}

DWORD attributes_of(HANDLE object, const std::string& path) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(object, FileAttributeTagInfo, &tag, sizeof tag)) {
    fail_on_path("GetFileInformationByHandleEx", path, GetLastError());
  }
  return tag.FileAttributes;
}

bool is_absence_of_folder(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_ACCESS_DENIED;  // what a folder pending deletion answers
}

}  // namespace

// A single named file (a shortcut, a file in the temporary folder): opened as itself and deleted
// through the handle. Such deletions are few, so nothing is remembered between them.
void delete_file(const std::string& path) {
  const std::wstring target = long_form(path);
  const UniqueFile file = open_for_deletion(target, path, false);
  PosixDeleteRefusals fresh;
  delete_through(file.get(), path, fresh, 0);
}

// Every folder from the root down to the current one stays open, so a run of deletions in one
// folder opens each file by its name alone and a move to a sibling opens one folder: no deletion
// resolves a path again, and none can pass through a link or junction swapped in meanwhile,
// since each folder is opened as itself relative to the folder above it and refused when it is
// a reparse point.
struct ConfinedFolder::State {
  std::string prefix;  // the root as given, with its separator
  UniqueFile root;
  std::uint64_t volume = 0;  // everything below the root lies on its volume: walks never enter
                             // a mount point, which is a reparse point
  PosixDeleteRefusals refusals;
  std::vector<std::pair<std::wstring, UniqueFile>> chain;  // open folders below the root

  // The handle of the folder that holds `path`'s last name, and that name. Throws when a folder
  // on the way is a link or junction now, or cannot be opened.
  HANDLE parent_of(const std::string& path, std::wstring& name, bool& reused) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
      throw FileSystemError("Not below the folder being removed: '" + path + "'");
    }
    const std::wstring rest = wide(std::string_view(path).substr(prefix.size()));
    HANDLE parent = root.get();
    reused = false;
    std::size_t depth = 0, start = 0;
    for (std::size_t end = rest.find(L'\\'); end != std::wstring::npos;
         start = end + 1, end = rest.find(L'\\', start)) {
      const std::wstring_view folder(rest.data() + start, end - start);
      if (folder.empty() || folder == L"." || folder == L"..") {
        throw FileSystemError("Not a plain name below the folder being removed: '" + path + "'");
      }
      if (depth < chain.size() && chain[depth].first == folder) {
        parent = chain[depth++].second.get();
        reused = true;
        continue;
      }
      chain.resize(depth);
      DWORD code = ERROR_SUCCESS;
      UniqueFile opened = open_below(parent, folder, FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                     NT_FOLDER | NT_BACKUP_INTENT, code);
      const std::string shown = prefix + narrow(rest.substr(0, end));
      if (!opened && code != ERROR_DIRECTORY) fail_on_path("NtCreateFile", path, code);
      if (!opened || (attributes_of(opened.get(), path) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
          services().counts_as_swapped_folder(shown)) {
        throw FileSystemError("'" + narrow(folder) +
                              "' is no longer the folder that was listed (a link, a junction "
                              "or a file stands in its place): '" +
                              path + "'");
      }
      parent = opened.get();
      chain.emplace_back(std::wstring(folder), std::move(opened));
      ++depth;
    }
    // Nothing below the entry's own folder stays open: a folder is removed only once no handle
    // holds it, ours included.
    chain.resize(depth);
    name.assign(rest, start, std::wstring::npos);
    if (name.empty() || name == L"." || name == L"..") {
      throw FileSystemError("Not a plain name below the folder being removed: '" + path + "'");
    }
    return parent;
  }

  // The object at `path`, opened as itself below its folder; once more from the root when a
  // folder reused from before had gone meanwhile, so that the answer is about what the path
  // names now.
  UniqueFile open(const std::string& path, ACCESS_MASK access, ULONG options) {
    std::wstring name;
    bool reused = false;
    HANDLE parent = parent_of(path, name, reused);
    DWORD code = ERROR_SUCCESS;
    UniqueFile object = open_below(parent, name, access, options, code);
    if (!object && reused && is_absence_of_folder(code)) {
      chain.clear();
      parent = parent_of(path, name, reused);
      object = open_below(parent, name, access, options, code);
    }
    if (!object) fail_on_path("NtCreateFile", path, code);
    return object;
  }
};

ConfinedFolder::ConfinedFolder(const std::string& root, RootLink root_link)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.prefix = join(root, "");
  const DWORD link_flag = root_link == RootLink::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  state.root =
      UniqueFile(CreateFileW(long_form(root).c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | link_flag, nullptr));
  if (!state.root) fail_on_path("CreateFileW", root, GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(state.root.get(), &info)) {
    fail_on_path("GetFileInformationByHandle", root, GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && link_flag != 0)) {
    throw FileSystemError("Not a folder but a link or a file: '" + root + "'");
  }
  state.volume = info.dwVolumeSerialNumber;
}

ConfinedFolder::~ConfinedFolder() = default;

void ConfinedFolder::delete_file(const std::string& path) {
  services().before_deletion(path);
  if (state_->refusals.refused(state_->volume)) {
    // The classic delete in one step where the volume refused the POSIX-semantics one: opened
    // to go as it closes, which is refused at the open as a plain delete is refused (read-only,
    // held without delete sharing), so a file that stays always says why.
    state_->open(path, DELETE, NT_NOT_A_FOLDER | NT_DELETE_ON_CLOSE);
    return;
  }
  const UniqueFile file = state_->open(path, DELETE, NT_NOT_A_FOLDER);
  delete_through(file.get(), path, state_->refusals, state_->volume);
}

void ConfinedFolder::remove_empty_folder(const std::string& path) {
  services().before_deletion(path);
  const UniqueFile folder = state_->open(path, DELETE | FILE_READ_ATTRIBUTES, NT_BACKUP_INTENT);
  // A folder, or a link of any kind (removed as the link alone); never a plain file.
  if ((attributes_of(folder.get(), path) &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    fail_on_path("RemoveDirectoryW", path, ERROR_DIRECTORY);
  }
  delete_through(folder.get(), path, state_->refusals, state_->volume);
}

void remove_empty_folder(const std::string& path) {
  if (!RemoveDirectoryW(long_form(path).c_str())) {
    fail_on_path("RemoveDirectoryW", path, GetLastError());
  }
}

void write_file(const std::string& path, std::string_view bytes) {
  UniqueFile file(CreateFileW(long_form(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) fail_on_path("CreateFileW", path, GetLastError());
  if (!write_whole(file.get(), bytes)) fail_on_path("WriteFile", path, GetLastError());
}

// No FILE_SHARE_DELETE: while the log is open, a clean-up that matches its name cannot take it.
AppendFile::AppendFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(
          CreateFileW(long_form(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE) {
    fail_on_path("CreateFileW", path, GetLastError());
  }
}

AppendFile::~AppendFile() { UniqueFile closing(reinterpret_cast<HANDLE>(handle_)); }

// One WriteFile, so that a record lands whole at the end even when another writer appends too.
bool AppendFile::append(std::string_view bytes) noexcept {
  if (bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(),
                            static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok && written == bytes.size();
}

namespace {

// A console takes UTF-16 so that Russian text reads right whatever its code page; a pipe or file
// gets the UTF-8 bytes.
bool write_standard_stream(DWORD which, std::string_view bytes) noexcept {
  const HANDLE stream = GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return false;
  try {
    DWORD mode = 0;
    if (GetConsoleMode(stream, &mode)) {
      const std::wstring text = wide(bytes);
      DWORD written = 0;
      return WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr) != 0;
    }
    return write_whole(stream, bytes);
  } catch (...) {
    return false;
  }
}

struct LocalMemoryFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

bool write_standard_error(std::string_view bytes) noexcept {
  return write_standard_stream(STD_ERROR_HANDLE, bytes);
}

bool write_standard_output(std::string_view bytes) noexcept {
  return write_standard_stream(STD_OUTPUT_HANDLE, bytes);
}

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalMemoryFree> words(
      CommandLineToArgvW(GetCommandLineW(), &count));
  if (!words) fail("CommandLineToArgvW", GetLastError());
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(words.get()[i]));
  return arguments;
}

std::uint64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Reparse points answer for themselves: a link's size, never its target's.
  if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data)) {
    fail_on_path("GetFileAttributesExW", path, GetLastError());
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace platform
