// Hidden children started by the Win32 services: the waited one, its time-out and its drained
// output; the detached one; and the command line that both are given.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "installer/windows_platform.h"
#include "support/sandbox.h"
#include "windows/win32_test_support.h"

#include <shellapi.h>

using namespace std::chrono_literals;
using testing_support::Sandbox;
using win32_test::child_helper;
using win32_test::read_bytes;
using win32_test::wide;

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 20 ms until the deadline. An existing but empty file counts as not yet written,
// since the child may have created it without writing to it yet.
bool wait_for_file(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (platform::exists(path) && !read_bytes(path).empty()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// True when the process named in `pid_file` has ended (or is gone altogether).
bool process_ended(const std::string& pid_file) {
  // The pid file holds the decimal process ID; std::stoul throws if the file is empty or not a
  // number.
  const DWORD pid = static_cast<DWORD>(std::stoul(read_bytes(pid_file)));
  win32_test::Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  // If the process cannot be opened, it is taken as already gone.
  if (!process.valid()) return true;
  // The child gets up to two more seconds to end after the kill before the test calls it still
  // running.
  return WaitForSingleObject(process.get(), 2000) == WAIT_OBJECT_0;
}

// Returns the exception text, or "<returned>" when the call ends without throwing, so a missing
// time-out shows as a visible mismatch.
std::string timed_out_text(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  try {
    platform::native_services().run_hidden_waited(args, limit);
  } catch (const platform::PlatformError& failure) {
    return failure.what();
  }
  return "<returned>";
}

TEST(WaitedChild, AQuickChildReturnsAtOnce) {
  const auto start = Clock::now();
  EXPECT_NO_THROW(platform::native_services().run_hidden_waited({child_helper(), "exit"}, 10s));
  EXPECT_LT(Clock::now() - start, 5s);
}

// The product's own use: no such process runs, taskkill says so, and the call still returns.
TEST(WaitedChild, TheTerminationCommandFromTheSystemFolderReturns) {
  // system_program names taskkill under the system folder. The call must not throw even though
  // taskkill finds no Larkvane.exe.
  EXPECT_NO_THROW(platform::native_services().run_hidden_waited(
      {platform::system_program("taskkill.exe"), "/F", "/IM", "Larkvane.exe"}, 10s));
}

TEST(WaitedChild, AHangingChildIsKilledAtItsTimeOut) {
  Sandbox sandbox("hang");
  const std::string pid_file = sandbox.path("pid.txt");
  const std::vector<std::string> args{child_helper(), "hang", pid_file};
  const auto start = Clock::now();
  // The message quotes the same command line the call was given. 1500 ms is written as "1.5
  // seconds", and 10 s as "10 seconds".
  EXPECT_EQ(timed_out_text(args, 1500ms),
            "Command '" + platform::build_command_line(args) + "' timed out after 1.5 seconds");
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 1500ms);
  // The upper bound leaves room for killing and reaping the child without letting the call hang.
  EXPECT_LT(took, 6s);
  // The hanging child wrote its pid; process_ended then checks that the time-out killed it and did
  // not just stop waiting.
  ASSERT_TRUE(wait_for_file(pid_file, 1s));
  EXPECT_TRUE(process_ended(pid_file));
}

// The product's own limit for the termination command.
TEST(WaitedChild, AHangingChildIsKilledAtTenSeconds) {
  Sandbox sandbox("hang ten");
  const std::string pid_file = sandbox.path("pid.txt");
  const std::vector<std::string> args{child_helper(), "hang", pid_file};
  const auto start = Clock::now();
  const std::string text = timed_out_text(args, 10s);
  const auto took = Clock::now() - start;
  EXPECT_EQ(text,
            "Command '" + platform::build_command_line(args) + "' timed out after 10 seconds");
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 14s);
  ASSERT_TRUE(wait_for_file(pid_file, 1s));
  EXPECT_TRUE(process_ended(pid_file));
}

TEST(WaitedChild, AChattyChildNeverBlocksOnItsOutput) {
  // Far more than any pipe buffer, on both streams: undrained, the child would hang.
  const auto start = Clock::now();
  EXPECT_NO_THROW(platform::native_services().run_hidden_waited(
      {child_helper(), "chatty", std::to_string(2 << 20)}, 20s));
  // Finishing well within the 20 s limit shows that the output was read while the child ran, not
  // after.
  EXPECT_LT(Clock::now() - start, 15s);
}

TEST(WaitedChild, AProgramThatCannotStartIsReported) {
  Sandbox sandbox("missing");
  const std::string program = sandbox.path("no such program.exe");
  try {
    platform::native_services().run_hidden_waited({program}, 10s);
    FAIL() << "started a program that does not exist";
  } catch (const platform::PlatformError& failure) {
    const std::string text = failure.what();
    EXPECT_NE(text.find("[WinError 2]"), std::string::npos) << text;
    EXPECT_NE(text.find("'" + program + "'"), std::string::npos) << text;
  }
}

// Runs the probe as a child that inherits every inheritable handle, as a careless start would.
std::string probe_with_full_inheritance(const std::vector<std::string>& args) {
  std::wstring line = wide(platform::build_command_line(args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // bInheritHandles is TRUE, so the child receives every inheritable handle of this process, the
  // canary included.
  if (!CreateProcessW(wide(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info)) {
    return "<not started>";
  }
  win32_test::Handle process(info.hProcess), thread(info.hThread);
  WaitForSingleObject(process.get(), 10000);
  // The probe writes its verdict into the last argument's file.
  return read_bytes(args.back());
}

TEST(WaitedChild, InheritsNoHandleButItsOutputPipe) {
  Sandbox sandbox("inherit");
  // The canary handle is created inheritable on purpose, so only the start routine's own settings
  // can keep it from the child.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  win32_test::Handle canary(
      CreateFileW(win32_test::long_wide(sandbox.path("canary-handle.txt")).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(canary.valid());
  // The handle value goes to the child as decimal text, so the child can check whether that same
  // value is valid for it.
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(canary.get()));
  const std::string result = sandbox.path("probe.txt");
  const std::vector<std::string> args{child_helper(), "probe-handle", value, "canary-handle",
                                      result};

  // This control shows that the probe does detect an inherited handle; without it, "not inherited"
  // below could mean a broken probe.
  ASSERT_EQ(probe_with_full_inheritance(args), "inherited") << "the probe itself must see a leak";
  platform::native_services().run_hidden_waited(args, 10s);
  // The same probe, started by run_hidden_waited, must not see the canary.
  EXPECT_EQ(read_bytes(result), "not inherited");
}

TEST(DetachedChild, StartsHiddenAwayFromOurCurrentFolder) {
  Sandbox sandbox("detached дочерний %1");
  const std::string marker = sandbox.path("маркер запуска.txt");
  // The helper's marker mode writes the child's current folder into the marker file.
  platform::native_services().start_hidden_detached({child_helper(), "marker", marker});
  ASSERT_TRUE(wait_for_file(marker, 10s));
  // The child's current folder is the system folder, so it never pins the install folder.
  EXPECT_TRUE(platform::same_name(read_bytes(marker), platform::services().system_directory()))
      << read_bytes(marker);
}

TEST(DetachedChild, StartsHiddenInTheFolderItIsGiven) {
  using Console = platform::Services::ChildConsole;
  // Both console settings must give the same result: the child starts in the folder it is given.
  for (const Console console : {Console::none, Console::hidden}) {
    // The sandbox is made fresh in each pass, so the second pass cannot find the first pass's
    // marker.
    Sandbox sandbox("detached в папке %USERNAME%");
    const std::string folder = sandbox.path("temp");
    const std::string marker = sandbox.path("маркер запуска.txt");
    platform::native_services().start_hidden_detached_in({child_helper(), "marker", marker}, folder,
                                                         console);
    ASSERT_TRUE(wait_for_file(marker, 10s));
    EXPECT_TRUE(platform::same_name(read_bytes(marker), folder)) << read_bytes(marker);
  }
}

TEST(DetachedChild, AProgramThatCannotStartIsReported) {
  Sandbox sandbox("missing detached");
  EXPECT_THROW(platform::native_services().start_hidden_detached({sandbox.path("none.exe")}),
               platform::PlatformError);
  // An empty argument list is refused with the same error type as a missing program.
  EXPECT_THROW(platform::native_services().start_hidden_detached({}), platform::PlatformError);
}

TEST(CommandLine, RoundTripsThroughTheWindowsSplitter) {
  // The cases cover blanks, a tab, an empty argument, embedded and lone quotes, trailing
  // backslashes, backslashes before a quote, a UNC prefix, Cyrillic text, percent signs and shell
  // operators.
  const std::vector<std::vector<std::string>> cases{
      {"taskkill", "/F", "/IM", "Larkvane.exe"},
      {"prog", "with blank", "tab\there", ""},
      {"prog", "say \"hi\"", "\"", "\"\""},
      {"prog", "trailing\\", "C:\\Program Files\\", "C:\\Program Files\\\\"},
      {"prog", "back\\\\\"quote", "a\\\\b", "\\\\server\\share"},
      {"prog", "Привет мир", "C:\\Users\\Иван\\AppData\\Local\\Temp\\larkvane_cleanup_812.vbs"},
      {"prog", "%TEMP%", "100%", "a&b|c", "  "},
  };
  for (const auto& args : cases) {
    const std::wstring line = wide(platform::build_command_line(args));
    int count = 0;
    // CommandLineToArgvW is the system's own splitter; the array it returns must be released with
    // LocalFree.
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(win32_test::utf8(split[i]));
    LocalFree(split);
    // Only an exact round trip passes: every argument comes back with the same count, order and
    // content.
    EXPECT_EQ(back, args) << platform::build_command_line(args);
  }
}

}  // namespace
