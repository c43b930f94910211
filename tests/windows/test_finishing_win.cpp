// The finishing steps against the real Windows: letter-case matching of names, a log held open
// by the uninstaller, and the self-delete script run by the real wscript.exe and cmd.exe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "installer/finishing/self_delete_script.h"
#include "installer/finishing/temp_cleanup.h"
#include "installer/log.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/native_services_override.h"
#include "support/sandbox.h"

using namespace larkvane::finishing;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::read_bytes;
using testing_support::Sandbox;
using testing_support::ScopedNativeOverride;

namespace {

const std::string DONE = "INFO Все временные файлы Larkvane очищены";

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
