// The whole product sequence as one program under Wine: the packaged larkvane-uninstall.exe in a
// packaged layout where a real installation lives (packaged_layout.h), run as an administrator's
// script runs it; then the self-delete, after the program has exited, takes the install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "installer/windows_platform.h"
#include "packaged_layout.h"
#include "support/sandbox.h"
#include "win32_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::fs_path;
using win32_test::Handle;
using win32_test::wide;
using Strings = std::vector<std::string>;

// Strips this test executable's own file name from its path and joins the relative path to the
// folder that remains, so the packaged program is found next to the test whatever the current
// folder.
std::string beside_this_test(const std::string& relative) {
  const std::string self = platform::services().executable_path();
  const std::string_view name = platform::file_name(self);
  return platform::join(std::string_view(self).substr(0, self.size() - name.size()), relative);
}

// The exit code and the text of standard output; standard error is discarded.
struct Finished {
  DWORD exit_code = 0;
  std::string out;
};

// Runs a program as a deployment script would: standard output and error into files, waited for
// at most a minute.
Finished run(const Strings& args) {
  // Fresh names for every run: a file of the previous run that is still open or pending deletion
  // can never be read as this run's output.
  static int runs = 0;
  // A counter shared by every run in this process: the first run writes "1.txt" files, the second
  // "2.txt".
  const std::string suffix = std::to_string(++runs) + ".txt";
  const std::string out_path =
      platform::join(platform::temp_folder(), "e2e standard output " + suffix);
  const std::string err_path =
      platform::join(platform::temp_folder(), "e2e standard error " + suffix);
  // Inheritable handles, and CreateProcessW's inherit flag set to TRUE, are both needed for the
  // child to write into these files.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Finished finished;
  {
    Handle out(CreateFileW(wide(out_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle err(CreateFileW(wide(err_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION info{};
    std::wstring line = wide(platform::build_command_line(args));
    const std::wstring folder = wide(platform::temp_folder());
    // args[0] serves as the program to start and also opens the command line.
    if (!CreateProcessW(wide(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &info)) {
      ADD_FAILURE() << "cannot start " << args[0] << ": " << GetLastError();
      // finished.exit_code is still 0 here; ADD_FAILURE is what makes the test fail.
      return finished;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // After a timeout the child is ended with code 99, which GetExitCodeProcess then reports as
    // the exit code.
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 99);
      ADD_FAILURE() << args[0] << " did not end within a minute";
    }
    // The closing brace releases the output and error handles before the output file is read and
    // deleted.
    GetExitCodeProcess(process.get(), &finished.exit_code);
  }
  finished.out = win32_test::read_bytes(out_path);
  DeleteFileW(wide(out_path).c_str());
  DeleteFileW(wide(err_path).c_str());
  return finished;
}

// A child of ours that stays until the test ends it.
class Helper {
 public:
  // Starts without inherited handles, in this process's current folder. If the start fails,
  // process_ stays invalid and id_ stays 0, and running() reports false.
  explicit Helper(const std::string& program, const Strings& args) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Strings all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::wstring line = wide(platform::build_command_line(all));
    if (CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
      process_ = Handle(info.hProcess);
      // Only the process handle is kept; the thread handle is closed at once.
      CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
  }
  ~Helper() { end(); }
  // A zero-millisecond wait tests whether the process is still alive without blocking.
  bool running() const {
    return process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
  }
  bool ends_within(DWORD milliseconds) const {
    return WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0;
  }
  // Waits up to five seconds after the kill so that the program file is no longer in use when the
  // caller removes it.
  void end() {
    if (running()) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 5000);
    }
  }
  std::uint32_t id() const { return id_; }

 private:
  Handle process_;
  std::uint32_t id_ = 0;
};

// A running "Larkvane.exe" outside the install folder: the child helper under the product's name.
struct RunningProduct {
  // The child helper copied under the product's program name in a folder of its own, so the
  // uninstaller has to find it by name rather than by location.
  std::string folder = platform::join(platform::temp_folder(), "e2e running product");
  std::string program = platform::join(folder, "Larkvane.exe");
  std::unique_ptr<Helper> helper;
  RunningProduct() {
    fs::create_directories(fs_path(folder));
    fs::copy_file(fs_path(win32_test::child_helper()), fs_path(program),
                  fs::copy_options::overwrite_existing);
    // The test relies on the helper still running with these arguments when the uninstaller looks
    // for it.
    helper = std::make_unique<Helper>(program, Strings{"sleep", "60000"});
  }
  ~RunningProduct() {
    // The helper is ended first: a running program's file cannot be deleted, so remove_all would
    // leave it behind.
    helper.reset();
    std::error_code ignored;
    fs::remove_all(fs_path(folder), ignored);
  }
};

// Polls every 100 ms and gives up only after the limit has passed, so a condition already true
// returns at once.
bool waited_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status also counts a broken link as present; an error counts as absent.
  return fs::exists(fs::symlink_status(fs_path(path), ignored));
}

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    layout =
        wine_layout::make_packaged_layout({beside_this_test("packaged\\larkvane-uninstall.exe")});
    program = platform::join(layout.install, "larkvane-uninstall.exe");
  }
  void TearDown() override {
    // A self-delete still under way would race the removal.
    waited_until([&] { return !exists(program); }, std::chrono::seconds(10));
    wine_layout::remove_packaged_layout(layout);
  }
  wine_layout::PackagedLayout layout;
  std::string program;
};

// The same count is expected from the dry run's install_folder.files and from the real run's
// files_removed.
constexpr std::size_t FILES_TO_DELETE = 6;  // all but the spared larkvane-uninstall.exe

TEST_F(ConsoleEndToEnd, DryRunChangesNothingAndCountsWhatTheRealRunRemoves) {
  RunningProduct product;
  ASSERT_TRUE(product.helper->running());
  const Strings before = wine_layout::snapshot(layout);

  const Finished dry = run({program, "--dry-run", "--json", "--remove-settings"});
  ASSERT_EQ(dry.exit_code, 0u) << dry.out;
  // The dry run must leave every file, time and registry value exactly as the snapshot before it
  // found them.
  EXPECT_EQ(wine_layout::snapshot(layout), before);
  EXPECT_TRUE(product.helper->running());

  const json report = json::parse(dry.out);
  EXPECT_EQ(report.at("install_path"), layout.install);  // found as its own folder
  // The process list must hold exactly the one helper started under the product's name.
  EXPECT_EQ(report.at("processes"), json::array({product.helper->id()}));
  EXPECT_EQ(report.at("shortcuts").size(), 5u);
  EXPECT_EQ(report.at("registry_keys").at(0),
            "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane");
  const json& folder = report.at("install_folder");
  EXPECT_EQ(folder.at("files"), FILES_TO_DELETE);
  EXPECT_EQ(folder.at("spared"), json::array({program}));
  EXPECT_EQ(report.at("settings_folders").size(), 2u);
  Strings temp;
  for (const json& match : report.at("temp_files")) temp.push_back(match.at("path"));
  for (const char* name : {"Larkvane_Installer.log", "Ostrel_Uninstaller-2.log",
                           "larkvane_dll_cache", "larkvane_cleanup_99999.cmd"}) {
    // Named as the clean-up names it: "Larkvane_dll_cache" is this folder too, names ignoring case.
    const std::string path = platform::join(layout.temp, name);
    EXPECT_TRUE(std::any_of(temp.begin(), temp.end(), [&](const std::string& match) {
      return platform::same_name(match, path);
    })) << path;
  }

  const Finished real = run({program, "--json", "--remove-settings", "--quiet"});
  EXPECT_EQ(real.exit_code, 0u) << real.out;
  // The real run must find as many files as the dry run counted beforehand.
  EXPECT_EQ(json::parse(real.out).at("files_found"), folder.at("files"));
}

TEST_F(ConsoleEndToEnd, RemovesEverythingThenTheSelfDeleteTakesTheInstallFolderAfterExit) {
  RunningProduct product;
  const Finished finished = run({program, "--remove-settings", "--json"});
  ASSERT_EQ(finished.exit_code, 0u) << finished.out;
  const json report = json::parse(finished.out);
  EXPECT_EQ(report.at("outcome"), "removed");
  EXPECT_EQ(report.at("files_removed"), FILES_TO_DELETE);
  EXPECT_EQ(report.at("self_delete"), "started");
  // The uninstaller ends the running product; ten seconds are allowed for the helper to exit.
  EXPECT_TRUE(product.helper->ends_within(10000));  // taskkill ended it

  // Checked right after exit, while the install folder may still exist, because
  // problems_after_uninstall leaves that folder out.
  EXPECT_EQ(wine_layout::problems_after_uninstall(layout), Strings{});
  EXPECT_TRUE(waited_until([&] { return !exists(layout.install); }, std::chrono::seconds(20)))
      << "the self-delete did not remove the install folder";
  // Checked again once the install folder is gone, so a self-delete that reached the canary or a
  // foreign item would show up here.
  EXPECT_EQ(wine_layout::problems_after_uninstall(layout), Strings{});  // the canary still
}

TEST_F(ConsoleEndToEnd, FileHeldOpenStaysAndIsReportedWithTheItemsStayedCode) {
  const std::string ready = platform::join(layout.temp, "e2e holding.txt");
  // Removes a file a previous run may have left, so the wait below only ends once this holder has
  // the file open.
  DeleteFileW(wide(ready).c_str());
  Helper holder(win32_test::child_helper(), {"hold", layout.held_file, ready});
  ASSERT_TRUE(waited_until([&] { return exists(ready); }, std::chrono::seconds(10)));

  const Finished finished = run({program, "--json"});
  // 3 is the exit code that goes with the "items_stayed" outcome.
  EXPECT_EQ(finished.exit_code, 3u) << finished.out;
  const json report = json::parse(finished.out);
  EXPECT_EQ(report.at("outcome"), "items_stayed");
  Strings items;
  for (const json& leftover : report.at("leftovers")) items.push_back(leftover.at("item"));
  EXPECT_NE(std::find(items.begin(), items.end(), layout.held_file), items.end()) << finished.out;

  // The self-delete removes what it can around the file still in use.
  EXPECT_TRUE(waited_until([&] { return !exists(program); }, std::chrono::seconds(20)));
  EXPECT_TRUE(exists(layout.held_file));
  // Ended before the teardown, which has to remove the held file along with the rest of the
  // layout.
  holder.end();
  DeleteFileW(wide(ready).c_str());
}

}  // namespace
