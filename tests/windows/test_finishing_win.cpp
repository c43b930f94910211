// The finishing steps against the real Windows: letter-case matching of names, a log held open
// by the uninstaller, and the self-delete script run by the real wscript.exe and cmd.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "installer/finishing/self_delete_script.h"
#include "installer/finishing/temp_cleanup.h"
#include "installer/log.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/native_services_override.h"
#include "support/sandbox.h"
#include "win32_test_support.h"

using namespace larkvane::finishing;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::read_bytes;
using testing_support::Sandbox;
using testing_support::ScopedNativeOverride;

namespace {

const std::string DONE = "INFO Все временные файлы Larkvane очищены";

// Waits until none of `paths` exists, at most 40 s (the batch file gives up after about 30 s);
// returns how long it took.
std::chrono::milliseconds wait_until_gone(const std::vector<std::string>& paths) {
  const auto start = std::chrono::steady_clock::now();
  const auto gone = [&] {
    return std::none_of(paths.begin(), paths.end(),
                        [](const std::string& path) { return platform::exists(path); });
  };
  while (!gone() && std::chrono::steady_clock::now() < start + std::chrono::seconds(40)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// A packaged run's self-delete over an ASCII install folder with blanks and "%" (Wine's cmd.exe
// cannot switch to UTF-8, so Cyrillic paths are proved by the script's bytes elsewhere).
struct SelfDelete {
  explicit SelfDelete(const std::string& hint) : box(hint) {
    box.file("Program Files/Larkvane 50% test/_internal/data/voices.bin");
    box.folder("Program Files/Larkvane 50% test/empty");
    scope.services.packaged = true;
  }
  std::string install() const { return box.path("Program Files/Larkvane 50% test"); }
  std::string batch() const { return box.path("temp/" + batch_script_name(pid)); }
  std::string vbs() const { return box.path("temp/" + launcher_script_name(pid)); }

  Sandbox box;
  ScopedNativeOverride scope;
  std::uint32_t pid = platform::native_services().process_id();
};

// wscript.exe renamed away in the test prefix for the scope, as where VBScript is turned off.
class NoScriptHost {
 public:
  NoScriptHost()
      : path_(platform::system_program("wscript.exe")), away_(path_ + ".larkvane-test-away") {
    moved_ =
        MoveFileW(win32_test::long_wide(path_).c_str(), win32_test::long_wide(away_).c_str()) != 0;
  }
  ~NoScriptHost() {
    if (moved_) {
      MoveFileW(win32_test::long_wide(away_).c_str(), win32_test::long_wide(path_).c_str());
    }
  }
  bool moved() const { return moved_; }

 private:
  std::string path_, away_;
  bool moved_ = false;
};

}  // namespace

TEST(FinishingWindows, OneDllCacheFolderGoesAtTheSecondNameWhateverItsCase) {
  for (const char* on_disk : {"Larkvane_dll_cache", "larkvane_dll_cache"}) {
    SCOPED_TRACE(on_disk);
    Sandbox box("dll case");
    box.file(std::string("temp/") + on_disk + "/sub/unc.dll");
    LogCapture log;
    _cleanup_all_temp_files();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "DEBUG Удалён UNC DLL кэш: " + box.path("temp/Larkvane_dll_cache"), DONE}));
    EXPECT_EQ(box.listing("temp"), std::vector<std::string>{});
  }
}

TEST(FinishingWindows, LowerCaseScriptsGoInTheLarkvanePassCmdFirst) {
  Sandbox box("scripts case");
  box.file("temp/larkvane_cleanup_812.vbs");
  box.file("temp/larkvane_cleanup_812.cmd");
  // Only the "Larkvane" pass puts this one between the two lower-case files.
  box.file("temp/Larkvane_cleanup_9.vbs");
  LogCapture log;
  _cleanup_all_temp_files();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "DEBUG Удалён batch скрипт: " + box.path("temp/larkvane_cleanup_812.cmd"),
                "DEBUG Удалён VBS скрипт: " + box.path("temp/Larkvane_cleanup_9.vbs"),
                "DEBUG Удалён VBS скрипт: " + box.path("temp/larkvane_cleanup_812.vbs"), DONE}));
  EXPECT_EQ(box.listing("temp"), std::vector<std::string>{});
}

TEST(FinishingWindows, TheOpenLogStaysUnmentionedAndReceivesTheFinalRecord) {
  Sandbox box("open log");
  const std::string log_path = box.path("temp/Larkvane_Uninstaller.log");
  std::shared_ptr<logging::Sink> file_sink = logging::open_file_sink(log_path);
  logging::add_sink(file_sink);
  box.file("temp/Larkvane_Installer.log");
  LogCapture log;
  _cleanup_all_temp_files();
  logging::remove_sink(file_sink);
  file_sink.reset();

  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "DEBUG Удалён лог: " + box.path("temp/Larkvane_Installer.log"), DONE}));
  EXPECT_EQ(box.listing("temp"), std::vector<std::string>{"Larkvane_Uninstaller.log"});
  const std::string written = read_bytes(log_path);
  EXPECT_NE(written.find(" - INFO - Все временные файлы Larkvane очищены\r\n"), std::string::npos)
      << written;
}

TEST(FinishingWindows, AReadOnlyLogStaysSilently) {
  Sandbox box("read-only log");
  const std::string path = box.file("temp/Ostrel_Installer.log");
  std::filesystem::permissions(fs_path(path), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  LogCapture log;
  _cleanup_all_temp_files();
  EXPECT_EQ(log.lines(), std::vector<std::string>{DONE});
  EXPECT_TRUE(box.exists("temp/Ostrel_Installer.log"));
}

TEST(FinishingWindows, TheSelfDeleteScriptRemovesTheInstallFolderAndItself) {
  // ASCII with blanks and "%": Wine's cmd.exe cannot switch to UTF-8, so Cyrillic paths are
  // proved by the script's bytes elsewhere. The temporary folder holds blanks but no "%": Wine's
  // cmd.exe expands the "%" that "%~f0" yields a second time (Windows does not), and the batch
  // file would then miss itself.
  Sandbox box("self delete e2e");
  const std::string install = box.path("Program Files/Larkvane 50% test");
  box.file("Program Files/Larkvane 50% test/Uninstall.exe", "MZ");
  box.file("Program Files/Larkvane 50% test/_internal/data/voices.bin");
  box.folder("Program Files/Larkvane 50% test/empty");
  ScopedNativeOverride scope;
  scope.services.packaged = true;
  const std::uint32_t pid = platform::native_services().process_id();
  const std::string batch = box.path("temp/" + batch_script_name(pid));
  const std::string vbs = box.path("temp/" + launcher_script_name(pid));

  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  _create_self_delete_script(install);
  ASSERT_EQ(log.lines(),
            (std::vector<std::string>{"INFO Создан скрипт самоудаления: " + vbs + " -> " + batch}));

  const auto gone = [&] {
    return !platform::exists(install) && !platform::exists(batch) && !platform::exists(vbs);
  };
  const auto deadline = start + std::chrono::seconds(30);
  while (!gone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::cout << "self-delete finished after " << elapsed.count() << " ms\n";
  RecordProperty("self_delete_ms", static_cast<int>(elapsed.count()));
  EXPECT_FALSE(platform::exists(install));
  EXPECT_FALSE(platform::exists(batch));
  EXPECT_FALSE(platform::exists(vbs));
  EXPECT_TRUE(box.exists("Program Files"));
  EXPECT_TRUE(box.canary_intact());
}

TEST(FinishingWindows, WithoutTheScriptHostCmdRunsTheBatchFileAndTheFolderGoes) {
  SelfDelete run("self delete no vbs");
  NoScriptHost no_host;
  ASSERT_TRUE(no_host.moved());
  ASSERT_FALSE(platform::exists(platform::system_program("wscript.exe")));
  LogCapture log;
  _create_self_delete_script(run.install());
  const std::string cmd = platform::system_program("cmd.exe");
  ASSERT_EQ(log.lines(), (std::vector<std::string>{"INFO Создан скрипт самоудаления: " + cmd +
                                                   " -> " + run.batch()}));
  const auto elapsed = wait_until_gone({run.install(), run.batch()});
  std::cout << "self-delete through cmd.exe finished after " << elapsed.count() << " ms\n";
  EXPECT_FALSE(platform::exists(run.install()));
  EXPECT_FALSE(platform::exists(run.batch()));
  EXPECT_FALSE(platform::exists(run.vbs()));  // never written
  EXPECT_TRUE(run.box.canary_intact());
}

TEST(FinishingWindows, TheFolderGoesEvenWhileTheUninstallerRunsOnForThreeSeconds) {
  SelfDelete run("self delete still running");
  // The uninstaller's stand-in, started from inside the install folder, ends after 3 s.
  const std::string exe = platform::join(run.install(), "Uninstall.exe");
  ASSERT_TRUE(CopyFileW(win32_test::long_wide(win32_test::child_helper()).c_str(),
                        win32_test::long_wide(exe).c_str(), FALSE));
  std::wstring line = L"\"" + win32_test::wide(exe) + L"\" sleep 3000";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(win32_test::wide(exe).c_str(), line.data(), nullptr, nullptr, FALSE,
                             CREATE_NO_WINDOW, nullptr, win32_test::wide(run.box.root()).c_str(),
                             &startup, &info));
  const win32_test::Handle process(info.hProcess), thread(info.hThread);
  const bool held = !DeleteFileW(win32_test::long_wide(exe).c_str());

  LogCapture log;
  _create_self_delete_script(run.install());
  ASSERT_EQ(log.lines(), (std::vector<std::string>{"INFO Создан скрипт самоудаления: " + run.vbs() +
                                                   " -> " + run.batch()}));
  const auto elapsed = wait_until_gone({run.install(), run.batch(), run.vbs()});
  std::cout << "self-delete with the program running "
            << (held ? "(its file held)" : "(this system lets its file go)") << " finished after "
            << elapsed.count() << " ms\n";
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
  EXPECT_FALSE(platform::exists(run.install()));
  EXPECT_FALSE(platform::exists(run.batch()));
  EXPECT_FALSE(platform::exists(run.vbs()));
  EXPECT_TRUE(run.box.canary_intact());
}

TEST(FinishingWindows, ATemporaryFolderHoldingAVariableNameNeverRunsWhereItsExpansionLeads) {
  // The sandbox, and so the temporary folder, is named "...t%USERNAME%x"; a decoy batch file waits
  // where "%USERNAME%" would lead and leaves a mark if it ever runs.
  SelfDelete run("t%USERNAME%x");
  const std::string user = platform::get_env("USERNAME").value_or("");
  ASSERT_FALSE(user.empty());
  std::string expanded = run.box.root();
  expanded.replace(expanded.find("%USERNAME%"), 10, user);
  const std::string mark = run.box.path("decoy ran.txt");
  const std::string decoy =
      platform::join(platform::join(expanded, "temp"), batch_script_name(run.pid));
  std::filesystem::create_directories(fs_path(platform::join(expanded, "temp")));
  platform::write_file(decoy, "@echo off\r\necho ran> \"" + mark + "\"\r\n");

  LogCapture log;
  _create_self_delete_script(run.install());
  ASSERT_EQ(log.lines().size(), 1u);
  // Wine's cmd.exe expands the "%" that "%~f0" yields a second time (Windows does not), so here
  // the batch file's last line misses its own file: only the folder's going is waited for.
  const auto elapsed = wait_until_gone({run.install()});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::cout << "self-delete from a temporary folder with %USERNAME% finished after "
            << elapsed.count() << " ms\n";
  EXPECT_FALSE(platform::exists(run.install()));
  EXPECT_FALSE(platform::exists(mark));
  EXPECT_TRUE(run.box.canary_intact());
  platform::remove_tree(expanded, platform::TreeFailures::ignore);
}
