// The process, shortcut and registry stages against the real Windows: taskkill ending a running
// Larkvane.exe, the real registry under both hives, and the shell's own desktop folder.
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using larkvane::Localization;
using larkvane::UninstallEngine;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::utf8;
using Strings = std::vector<std::string>;

constexpr wchar_t STAND_IN_VARIABLE[] = L"LARKVANE_TEST_STAND_IN";

// Converts a UTF-8 string to UTF-16 by way of fs_path, for the W-suffixed Win32 calls below.
std::wstring wide(const std::string& text) { return fs_path(text).wstring(); }

// Owns one Win32 handle and closes it when destroyed; a null value means no handle was ever
// stored.
struct Handle {
  HANDLE value = nullptr;
  ~Handle() {
    if (value != nullptr) CloseHandle(value);
  }
};

// A running process under the product's image name: a copy of this test program that waits in
// the test below until something ends it.
struct StandIn {
  // Copies the running test program into the sandbox under the product's image name and starts it
  // with a filter that runs only StandIn.WaitsWhenAsked, so a Larkvane.exe process exists whose
  // body just sleeps.
  explicit StandIn(const Sandbox& box) {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::string copy = box.path("scratch/Larkvane.exe");
    fs::create_directories(fs_path(box.path("scratch")));
    fs::copy_file(fs::path(own), fs_path(copy));
    // The program path is quoted because sandbox paths may hold blanks; line.data() is passed
    // because CreateProcessW needs a writable command line.
    std::wstring line = L"\"" + wide(copy) + L"\" --gtest_filter=StandIn.WaitsWhenAsked";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Set just before CreateProcessW and cleared just after: the child gets a copy of this
    // environment when created (null environment argument), so only the child sees the variable.
    SetEnvironmentVariableW(STAND_IN_VARIABLE, L"1");
    const BOOL started = CreateProcessW(wide(copy).c_str(), line.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    SetEnvironmentVariableW(STAND_IN_VARIABLE, nullptr);
    // On failure process.value stays null, which the test asserts while reporting GetLastError.
    // The thread handle is closed at once because only the process handle is waited on.
    if (started) {
      process.value = info.hProcess;
      CloseHandle(info.hThread);
    }
  }
  ~StandIn() {
    if (process.value != nullptr && WaitForSingleObject(process.value, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.value, 1);
      WaitForSingleObject(process.value, 5000);
    }
  }
  Handle process;
};

// The uninstall key under one hive, made fresh and removed again whatever the test does.
struct ScratchUninstallKey {
  // Deletes any earlier key first so every test starts fresh, then creates the key with an
  // InstallLocation value. created is false when creation fails, for example under HKLM without
  // write access.
  ScratchUninstallKey(HKEY root, bool with_subkey) : root(root) {
    RegDeleteTreeW(root, path.c_str());
    HKEY key = nullptr;
    created = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) == ERROR_SUCCESS;
    if (!created) return;
    const wchar_t location[] = L"C:\\Program Files\\Larkvane";
    // The byte count is sizeof the array, so the closing NUL that REG_SZ data should carry is
    // stored too.
    RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location),
                   sizeof location);
    // A subkey makes the key non-empty; KeyWithASubkeyIsRefusedAndStays relies on the engine then
    // declining to delete it.
    if (with_subkey) {
      HKEY sub = nullptr;
      RegCreateKeyExW(key, L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
      if (sub != nullptr) RegCloseKey(sub);
    }
    RegCloseKey(key);
  }
  // Deletes the whole tree, subkey included, whether or not the engine already removed the key.
  ~ScratchUninstallKey() { RegDeleteTreeW(root, path.c_str()); }
  // Opens for reading only to probe for the key; any failure to open counts as absent.
  bool exists() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  HKEY root;
  // Members are initialised in declaration order (root, then path), so path is ready before the
  // constructor body uses it.
  std::wstring path = wide(larkvane::uninstall_key());
  bool created = false;
};

// Asks the shell for the desktop rather than reading USERPROFILE. If the call fails the buffer
// stays empty, which callers assert against.
std::string shell_desktop() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, buffer);
  return utf8(fs::path(buffer));
}

}  // namespace

// The body of the stand-in process; an ordinary run passes straight through.
TEST(StandIn, WaitsWhenAsked) {
  // With a null buffer and a size of 0 the call returns 0 when the variable is absent, so an
  // ordinary suite run passes at once. The 120 s sleep outlasts every wait in the test.
  if (GetEnvironmentVariableW(STAND_IN_VARIABLE, nullptr, 0) == 0) return;
  Sleep(120000);
}

TEST(EngineWindows, TaskkillEndsARunningLarkvaneExe) {
  Sandbox box("taskkill");
  StandIn stand_in(box);
  ASSERT_NE(stand_in.process.value, nullptr) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(stand_in.process.value, 1000), WAIT_TIMEOUT);
  LogCapture log;
  const Localization loc("en");
  // Only the process stage runs; the expected record is in Russian even though the localization is
  // English.
  UninstallEngine(box.install(), false, loc, {})._kill_processes();
  EXPECT_EQ(log.lines(), Strings{"INFO Процессы Larkvane завершены"});
  EXPECT_EQ(WaitForSingleObject(stand_in.process.value, 10000), WAIT_OBJECT_0);
}

TEST(EngineWindows, NoRunningProcessStillEndsWithTheInfoRecord) {
  LogCapture log;
  const Localization loc("en");
  UninstallEngine("C:\\Program Files\\Larkvane", false, loc, {})._kill_processes();
  EXPECT_EQ(log.lines(), Strings{"INFO Процессы Larkvane завершены"});
}

TEST(EngineWindows, UninstallKeyGoesFromTheUsersHive) {
  ScratchUninstallKey user(HKEY_CURRENT_USER, false);
  ASSERT_TRUE(user.created);
  // Removes any machine-wide key so that only the HKCU removal can yield a record. A failure here,
  // without admin rights, is ignored.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, user.path.c_str());
  LogCapture log;
  const Localization loc("en");
  UninstallEngine("C:\\Program Files\\Larkvane", false, loc, {})._remove_registry();
  EXPECT_EQ(log.lines(), Strings{"INFO Удалён ключ реестра HKCU: " + larkvane::uninstall_key()});
  EXPECT_FALSE(user.exists());
}

TEST(EngineWindows, KeyWithASubkeyIsRefusedAndStays) {
  ScratchUninstallKey user(HKEY_CURRENT_USER, true);
  ASSERT_TRUE(user.created);
  LogCapture log;
  const Localization loc("en");
  UninstallEngine("C:\\Program Files\\Larkvane", false, loc, {})._remove_registry();
  const Strings lines = log.lines();
  ASSERT_FALSE(lines.empty());
  // rfind with a start position of 0 tests a prefix, because the system's error text follows it.
  EXPECT_EQ(lines[0].rfind("WARNING Ошибка удаления ключа HKCU: ", 0), 0u) << lines[0];
  EXPECT_TRUE(user.exists());
}

// Wine's prefix runs as an administrator: the machine's key goes like the user's, and a
// missing one gives no record. Refused access under HKLM is covered with the fake registry.
TEST(EngineWindows, MachineHiveAsThisSystemReportsIt) {
  {
    ScratchUninstallKey machine(HKEY_LOCAL_MACHINE, false);
    // Skipped where HKLM cannot be written.
    if (!machine.created) GTEST_SKIP() << "no write access to HKLM here";
    LogCapture log;
    const Localization loc("en");
    UninstallEngine("C:\\Program Files\\Larkvane", false, loc, {})._remove_registry();
    EXPECT_EQ(log.lines(), Strings{"INFO Удалён ключ реестра HKLM: " + larkvane::uninstall_key()});
    EXPECT_FALSE(machine.exists());
  }
  // The inner block's destructor removed the key, so neither hive holds one now and a further run
  // must log nothing.
  LogCapture log;
  const Localization loc("en");
  UninstallEngine("C:\\Program Files\\Larkvane", false, loc, {})._remove_registry();
  EXPECT_EQ(log.lines(), Strings{});
}

TEST(EngineWindows, ShortcutOnTheShellsDesktopGoes) {
  const std::string desktop = shell_desktop();
  ASSERT_FALSE(desktop.empty());
  fs::create_directories(fs_path(desktop));
  Sandbox box("shell desktop");  // USERPROFILE in the sandbox: the shell's folder is the other
  const std::string shortcut = platform::join(desktop, "Larkvane.lnk");
  // box.file also creates the profile's own desktop shortcut, which the engine finds through
  // USERPROFILE.
  const std::string in_profile = box.file("profile/Desktop/Larkvane.lnk");
  { std::ofstream(fs_path(shortcut)) << "lnk"; }
  LogCapture log;
  const Localization loc("en");
  UninstallEngine(box.install(), false, loc, {})._remove_shortcuts();
  // Order matters: the profile's desktop is searched before the shell's.
  EXPECT_EQ(log.lines(),
            (Strings{"INFO Удалён ярлык: " + in_profile, "INFO Удалён ярлык: " + shortcut}));
  EXPECT_FALSE(fs::exists(fs_path(shortcut)));
}

TEST(EngineWindows, ShellsDesktopInAnotherLetterCaseIsSearchedOnce) {
  const std::string desktop = shell_desktop();
  ASSERT_FALSE(desktop.empty());
  ASSERT_EQ(platform::file_name(desktop), "Desktop");
  Sandbox box("desktop case");
  std::string profile = desktop.substr(0, desktop.size() - std::string("\\Desktop").size());
  std::transform(profile.begin(), profile.end(), profile.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  box.env().set("USERPROFILE", profile + "\\");
  // A folder under the shortcut's name cannot be deleted as a file: one WARNING per search.
  const std::string shortcut = platform::join(desktop, "Larkvane.lnk");
  fs::create_directories(fs_path(shortcut));
  LogCapture log;
  const Localization loc("en");
  UninstallEngine(box.install(), false, loc, {})._remove_shortcuts();
  std::error_code ignored;
  fs::remove(fs_path(shortcut), ignored);
  const Strings lines = log.lines();
  // Exactly one warning proves the two spellings were searched as one folder; two searches would
  // give two warnings.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("WARNING Не удалось удалить ярлык: ", 0), 0u) << lines[0];
}

TEST(EngineWindows, ReadOnlyFileKeepsTheStartMenuFolderButNotTheLooseShortcuts) {
  Sandbox box("start menu read-only");
  const std::string programs = "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/";
  const std::string stuck = box.file(programs + "Larkvane/Larkvane.lnk");
  // The read-only file makes the Start Menu folder impossible to delete.
  SetFileAttributesW(wide(stuck).c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string loose = box.file(programs + "Uninstall Larkvane.lnk");
  LogCapture log;
  const Localization loc("en");
  UninstallEngine(box.install(), false, loc, {})._remove_shortcuts();
  const Strings lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  const std::size_t at = lines.size() - 3;  // after whatever the real desktop gave
  // Before the folder's removal fails, its contents are logged.
  EXPECT_EQ(lines[at], "INFO Содержимое папки меню Пуск: ['Larkvane.lnk']");
  EXPECT_EQ(lines[at + 1].rfind("WARNING Ошибка удаления папки из меню Пуск: ", 0), 0u)
      << lines[at + 1];
  EXPECT_EQ(lines[at + 2], "INFO Удалён отдельный ярлык: " + loose);
  EXPECT_TRUE(box.exists(programs + "Larkvane/Larkvane.lnk"));
  // Clears the attribute so the sandbox can be removed.
  SetFileAttributesW(wide(stuck).c_str(), FILE_ATTRIBUTE_NORMAL);
}
