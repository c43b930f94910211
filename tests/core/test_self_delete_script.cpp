/*
 * Pins down the self-delete step of uninstalling in two layers. First, the pure text builders are
 * compared byte for byte: percent doubling, the batch and launcher scripts, their pid-based names,
 * and the quotability check. Then _create_self_delete_script is driven through a fake platform
 * inside a sandbox, set up by PackagedRun with the packaged flag, pid 812 and a system folder of
 * its own. Each end-to-end test checks which files land in the temporary folder and which detached
 * child was started, from which folder and with which console mode. It also checks the log lines
 * left behind, including the wscript.exe to cmd.exe fallback and the single warning any failure
 * gives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/finishing/self_delete_script.h"
#include "installer/log.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using namespace larkvane::finishing;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::read_bytes;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// A packaged run with process id 812 inside a sandbox whose paths hold blanks, Cyrillic
// letters and "%".
struct PackagedRun {
  Sandbox box{"Иван 100% sure"};
  ScopedFake scope;
  LogCapture log;
  PackagedRun() {
    // packaged = true is what makes _create_self_delete_script act at all; the development-run
    // test clears it and expects nothing written, started or logged.
    scope.fake.packaged = true;
    // The expected names larkvane_cleanup_812.cmd and .vbs are built from this pid, as
    // batch_script_name(812) shows.
    scope.fake.pid = 812;
    // The system folder points into the sandbox, so the wscript.exe and cmd.exe paths the fake
    // records are predictable, and each test decides whether sys32/wscript.exe exists.
    scope.fake.system_dir = box.path("sys32");
  }
  // Expected script paths in the sandbox's temporary folder; the "%" in the sandbox name means
  // each of them needs doubling inside the batch text.
  std::string batch() const { return box.path("temp/larkvane_cleanup_812.cmd"); }
  std::string vbs() const { return box.path("temp/larkvane_cleanup_812.vbs"); }
  std::string install() const { return box.path("Program Files/Ларквейн 50%"); }
};

}  // namespace

// Only "%" is touched and each one is doubled, so "%USERNAME%" cannot expand inside the batch
// file; ^, &, |, <, >, ! and ~ pass unchanged because the batch text always puts paths inside
// double quotes.
TEST(SelfDeleteScript, PercentSignsAreDoubledAndNothingElseChanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"%", "%%"},
      {"%%", "%%%%"},
      {"C:\\Program Files\\Larkvane", "C:\\Program Files\\Larkvane"},
      {"C:\\100% Ларквейн\\%USERNAME%\\", "C:\\100%% Ларквейн\\%%USERNAME%%\\"},
      {"a^b&c|d<e>f!g%~f0", "a^b&c|d<e>f!g%%~f0"},
  };
  // Empty input gives empty output, and "%%" becomes four signs, so doubling must be applied
  // exactly once per path.
  for (const auto& [path, expected] : cases) EXPECT_EQ(double_percent_signs(path), expected);
}

// The expected text is the whole script with CR LF endings: a cd to the system folder, code page
// 65001 so the UTF-8 Cyrillic paths are read as such, a pause, then a retry loop around rd.
TEST(SelfDeleteScript, BatchAndLauncherTextsAreExactBytes) {
  const std::string install = "C:\\Program Files\\Ларквейн 100%\\app";
  const std::string vbs = "C:\\Users\\Иван\\Temp 5%\\larkvane_cleanup_812.vbs";
  // Loop trace: larkvane_tries starts at 0 and is raised after each rd that leaves the folder in
  // place, and the check follows the raise, so there are at most 28 rd attempts with a ping pause
  // after each failed one; %~f0 stays single because it must expand to the batch file's own path.
  EXPECT_EQ(
      batch_script_text(install, vbs, "C:\\Windows\\system32"),
      "@echo off\r\n"
      "cd /d \"C:\\Windows\\system32\"\r\n"
      "chcp 65001 >nul 2>&1\r\n"
      ":: Ждём завершения деинсталлятора\r\n"
      "ping -n 3 127.0.0.1 >nul\r\n"
      "\r\n"
      ":: Удаляем папку программы целиком\r\n"
      "set /a larkvane_tries=0\r\n"
      ":remove_install_folder\r\n"
      "rd /s /q \"C:\\Program Files\\Ларквейн 100%%\\app\" 2>nul\r\n"
      "if not exist \"C:\\Program Files\\Ларквейн 100%%\\app\" goto install_folder_removed\r\n"
      "set /a larkvane_tries+=1\r\n"
      "if %larkvane_tries% geq 28 goto install_folder_removed\r\n"
      "ping -n 2 127.0.0.1 >nul\r\n"
      "goto remove_install_folder\r\n"
      ":install_folder_removed\r\n"
      "\r\n"
      ":: Удаляем этот батник и VBS\r\n"
      "del /q \"C:\\Users\\Иван\\Temp 5%%\\larkvane_cleanup_812.vbs\" 2>nul\r\n"
      "del /q \"%~f0\" 2>nul\r\n");
  // Names come from the pid alone, in plain decimal with no padding, from 0 up to the largest
  // 32-bit value.
  EXPECT_EQ(batch_script_name(812), "larkvane_cleanup_812.cmd");
  EXPECT_EQ(launcher_script_name(812), "larkvane_cleanup_812.vbs");
  EXPECT_EQ(batch_script_name(0), "larkvane_cleanup_0.cmd");
  EXPECT_EQ(launcher_script_name(4294967295u), "larkvane_cleanup_4294967295.vbs");
}

// In the VBScript literal, tripled quotes yield one pair of double quotes around the batch path in
// the command that Run receives.
TEST(SelfDeleteScript, TheLauncherNeverPutsAPathHoldingPercentIntoACommand) {
  // Without "%" the launcher is the classic one, the batch file's path unchanged in it.
  EXPECT_EQ(
      launcher_script_text("C:\\Users\\Иван\\Temp\\larkvane_cleanup_812.cmd"),
      "Set WshShell = CreateObject(\"WScript.Shell\")\r\n"
      "WshShell.Run \"\"\"C:\\Users\\Иван\\Temp\\larkvane_cleanup_812.cmd\"\"\", 0, False\r\n");
  // With one, no path at all: cmd.exe from the system folder on the bare name in the current
  // folder, which is the temporary folder.
  for (const char* temp : {"C:\\Users\\Иван\\Temp 5%", "C:\\t%USERNAME%x", "C:\\%"}) {
    // The three temporary paths put "%" mid-name, around a variable name and alone; all give the
    // same text because only the batch file's bare name is kept.
    SCOPED_TRACE(temp);
    EXPECT_EQ(launcher_script_text(std::string(temp) + "\\larkvane_cleanup_812.cmd"),
              "Set WshShell = CreateObject(\"WScript.Shell\")\r\n"
              "WshShell.Run \"\"\"\" & CreateObject(\"Scripting.FileSystemObject\")."
              "GetSpecialFolder(1) & \"\\cmd.exe\"\" /d /c .\\larkvane_cleanup_812.cmd\", 0, "
              "False\r\n");
  }
}

// A double quote, CR, LF or NUL in any of the three batch arguments or in the launcher path would
// close the quoted string or begin a new command line, so every builder throws invalid_argument
// instead of emitting it.
TEST(SelfDeleteScript, PathsThatWouldEndTheQuotesAreRefused) {
  for (const std::string& bad :
       {std::string("C:\\x\" & del /q C:\\y & \""), std::string("C:\\x\r\ndel C:\\y"),
        std::string("C:\\x\ny"), std::string("C:\\x\0y", 6)}) {
    EXPECT_FALSE(quotable_in_script(bad));
    EXPECT_THROW(batch_script_text(bad, "C:\\t\\l.vbs", "C:\\s"), std::invalid_argument);
    EXPECT_THROW(batch_script_text("C:\\p", bad, "C:\\s"), std::invalid_argument);
    EXPECT_THROW(batch_script_text("C:\\p", "C:\\t\\l.vbs", bad), std::invalid_argument);
    EXPECT_THROW(launcher_script_text(bad), std::invalid_argument);
  }
  // Blanks, parentheses, "%", "&", "^" and "!" are accepted: the refusal is about ending the
  // quotes or the line, not about shell metacharacters.
  EXPECT_TRUE(quotable_in_script("C:\\Program Files (x86)\\Ларквейн 100% & ^!"));
}

// Both target files already hold stale text; they are replaced whole, and their content must equal
// the builders' output for the same inputs.
TEST(SelfDeleteScript, APackagedRunWritesBothFilesStartsTheLauncherInTheTemporaryFolder) {
  PackagedRun run;
  // The presence of wscript.exe in the system folder is what makes it the launcher; the fallback
  // test omits it.
  run.box.file("sys32/wscript.exe", "MZ");
  run.box.file("temp/larkvane_cleanup_812.cmd", "an earlier run's file");
  run.box.file("temp/larkvane_cleanup_812.vbs", "an earlier run's file");
  _create_self_delete_script(run.install());

  const std::string batch = read_bytes(run.batch());
  const std::string vbs = read_bytes(run.vbs());
  EXPECT_EQ(batch, batch_script_text(run.install(), run.vbs(), run.box.path("sys32")));
  EXPECT_EQ(vbs, launcher_script_text(run.batch()));
  // No byte-order mark; CR LF after the last line too; the paths with their "%" doubled.
  EXPECT_TRUE(batch.starts_with("@echo off\r\n"));
  EXPECT_TRUE(batch.ends_with("del /q \"%~f0\" 2>nul\r\n"));
  // The sandbox root holds "100% sure", so the rd line must show the root up to its "%" followed
  // by "%%".
  EXPECT_NE(batch.find("rd /s /q \"" + run.box.root().substr(0, run.box.root().find('%')) + "%%"),
            std::string::npos);
  EXPECT_NE(batch.find("Ларквейн 50%%\" 2>nul\r\n"), std::string::npos);
  // The sandbox's temporary folder holds "%": the launcher names no path.
  EXPECT_EQ(vbs.find(run.box.root()), std::string::npos);

  // Exactly one detached child: wscript.exe on the .vbs by relative name, started in the temporary
  // folder with no console, which is what lets the relative names resolve.
  EXPECT_EQ(run.scope.fake.detached_children,
            (std::vector<std::vector<std::string>>{
                {run.box.path("sys32/wscript.exe"), ".\\larkvane_cleanup_812.vbs"}}));
  using Console = platform::Services::ChildConsole;
  EXPECT_EQ(run.scope.fake.detached_places,
            (std::vector<std::pair<std::string, Console>>{{run.box.temp(), Console::none}}));
  // One info record names the launcher script and the batch file, and its single detail line names
  // the program that was started.
  const auto records = run.log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, logging::Level::info);
  EXPECT_EQ(records[0].message, "Создан скрипт самоудаления: " + run.vbs() + " -> " + run.batch());
  EXPECT_EQ(records[0].details,
            std::vector<std::string>{"  запуск: " + run.box.path("sys32/wscript.exe")});
}

// When wscript.exe cannot be used, cmd.exe /d /c runs the batch file by bare name, started hidden
// in the temporary folder, and the record names cmd.exe and why wscript.exe was skipped.
TEST(SelfDeleteScript, WithoutAWorkingScriptHostCmdRunsTheBatchFileDirectly) {
  struct Case {
    const char* name;
    bool wscript_present;
    bool wscript_starts;
    // A missing wscript.exe means the .vbs is never written; a failed start leaves the .vbs
    // behind, since it was written before the attempt.
    std::vector<std::string> temp_after;
    std::string why;  // the start of the reason in the record
  };
  const Case cases[] = {
      {"wscript.exe missing", false, true, {"larkvane_cleanup_812.cmd"}, "нет файла "},
      {"wscript.exe does not start",
       true,
       false,
       {"larkvane_cleanup_812.cmd", "larkvane_cleanup_812.vbs"},
       "[WinError 1260]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackagedRun run;
    if (c.wscript_present) run.box.file("sys32/wscript.exe", "MZ");
    // The handler sees every detached start and throws only for wscript.exe, so the cmd.exe
    // fallback still succeeds.
    run.scope.fake.detached_handler = [&](const std::vector<std::string>& args) {
      if (!c.wscript_starts && args[0].ends_with("wscript.exe")) {
        throw platform::PlatformError("[WinError 1260] This program is blocked by group policy");
      }
    };
    _create_self_delete_script(run.install());

    EXPECT_EQ(run.box.listing("temp"), c.temp_after);
    EXPECT_EQ(read_bytes(run.batch()),
              batch_script_text(run.install(), run.vbs(), run.box.path("sys32")));
    const std::vector<std::string> cmd = {run.box.path("sys32/cmd.exe"), "/d", "/c",
                                          ".\\larkvane_cleanup_812.cmd"};
    // back() is checked because a failed wscript.exe start is recorded as a child too, ahead of
    // cmd.exe.
    EXPECT_EQ(run.scope.fake.detached_children.back(), cmd);
    using Console = platform::Services::ChildConsole;
    EXPECT_EQ(run.scope.fake.detached_places.back(),
              (std::pair<std::string, Console>{run.box.temp(), Console::hidden}));
    const auto records = run.log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logging::Level::info);
    EXPECT_EQ(records[0].message, "Создан скрипт самоудаления: " + cmd[0] + " -> " + run.batch());
    ASSERT_EQ(records[0].details.size(), 1u);
    // The detail starts with the cmd.exe path and then the reason: either the missing-file text or
    // the platform error message. Only that start is compared, because the rest of the text varies
    // by case.
    const std::string head = "  запуск: " + cmd[0] + " (wscript.exe недоступен: " + c.why;
    EXPECT_TRUE(records[0].details[0].starts_with(head)) << records[0].details[0];
  }
}

// With packaged cleared the call does nothing: no file in temp, no child, not a single log line.
TEST(SelfDeleteScript, ADevelopmentRunWritesStartsAndLogsNothing) {
  PackagedRun run;
  run.scope.fake.packaged = false;
  _create_self_delete_script(run.install());
  EXPECT_EQ(run.box.listing("temp"), std::vector<std::string>{});
  EXPECT_TRUE(run.scope.fake.detached_children.empty());
  EXPECT_TRUE(run.log.lines().empty());
}

// Every failure is caught inside the call: one WARNING line with a fixed prefix, no exception
// escapes, and files already written are not removed.
TEST(SelfDeleteScript, FailuresGiveOneWarningAndLeaveWhatWasWritten) {
  struct Case {
    const char* name;
    std::function<void(PackagedRun&)> arrange;
    std::string warning;  // empty: any text after the prefix
    std::vector<std::string> temp_after;
    std::size_t children;
    std::string install = {};  // empty: the sandbox's install path
  };
  const std::string prefix = "WARNING Не удалось создать скрипт самоудаления: ";
  const Case cases[] = {
      {"neither launcher starts",
       [](PackagedRun& run) {
         run.box.file("sys32/wscript.exe", "MZ");
         // Every start throws, so wscript.exe and then cmd.exe are both attempted (two children)
         // and the warning ends with the error text.
         run.scope.fake.detached_handler = [](const std::vector<std::string>&) {
           throw platform::PlatformError("[WinError 2] The system cannot find the file specified");
         };
       },
       "[WinError 2] The system cannot find the file specified",
       {"larkvane_cleanup_812.cmd", "larkvane_cleanup_812.vbs"},
       2},
      {"the batch file cannot be written",
       [](PackagedRun& run) { run.box.folder("temp/larkvane_cleanup_812.cmd"); },
       "",
       {"larkvane_cleanup_812.cmd"},
       0},
      {"the temporary folder does not exist",
       [](PackagedRun& run) {
         // TMP and TEMP both point at a folder that does not exist, so there is no usable
         // temporary folder and nothing is created.
         run.box.env().set("TMP", run.box.path("gone"));
         run.box.env().set("TEMP", run.box.path("gone"));
       },
       "",
       {},
       0},
      {"an install path that would end its quotes",
       [](PackagedRun&) {},
       "",
       {},
       0,
       "C:\\x\" & calc & \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackagedRun run;
    c.arrange(run);
    // An empty install in the case table stands for the sandbox's own install path.
    _create_self_delete_script(c.install.empty() ? run.install() : c.install);
    const auto lines = run.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    if (!c.warning.empty()) {
      EXPECT_EQ(lines[0], prefix + c.warning);
    }
    EXPECT_EQ(run.box.listing("temp"), c.temp_after);
    EXPECT_EQ(run.scope.fake.detached_children.size(), c.children);
  }
}
