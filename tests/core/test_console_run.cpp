// The console program's real runs in a sandbox: progress lines, the report (parsed back), the
// exit code of each outcome, and the finishing exactly as the window's Close button runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "installer/exit_codes.h"
#include "installer/windows_platform.h"
#include "support/console_run.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConsoleRun;
using testing_support::fs_path;
using testing_support::Sandbox;
using Strings = std::vector<std::string>;

// Members build in order, so the sandbox exists before the fake and the log capture. It seeds two
// app files plus Uninstall.exe, a local data folder and a temp log.
struct Installed {
  Sandbox box;
  testing_support::ScopedFake scope;
  testing_support::LogCapture log;

  Installed() {
    box.file("install/Larkvane.exe");
    box.file("install/voices/ru/Голос.bin");
    box.file("install/Uninstall.exe");
    box.file("profile/AppData/Local/Larkvane/data.bin");
    box.file("temp/Ostrel_Installer.log");
  }
};

Strings lines_of(const std::string& text) {
  Strings lines;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

TEST(ConsoleRun, SuccessfulRunReportsEveryStageAndExitsZero) {
  Installed setup;
  const ConsoleRun run({"--install-path", setup.box.install(), "--remove-settings", "--json"});
  EXPECT_EQ(run.exit_code, larkvane::EXIT_REMOVED);
  // "(0/2)" is the file counter at its start. Two files are found because Uninstall.exe is not
  // counted and stays.
  EXPECT_EQ(lines_of(run.err), (Strings{"5% Terminating processes...", "20% Removing shortcuts...",
                                        "35% Cleaning registry...", "50% Removing files...",
                                        "50% Removing files... (0/2)", "85% Removing settings...",
                                        "100% Uninstallation complete!"}));
  // stdout holds only the JSON report, while progress went to stderr.
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("outcome"), "removed");
  EXPECT_EQ(json.at("exit_code"), 0);
  EXPECT_EQ(json.at("install_path"), setup.box.install());
  EXPECT_EQ(json.at("remove_settings"), true);
  EXPECT_EQ(json.at("files_found"), 2);
  EXPECT_EQ(json.at("files_removed"), 2);
  // Two folders: voices/ru and voices.
  EXPECT_EQ(json.at("folders_removed"), 2);
  EXPECT_EQ(json.at("leftovers"), nlohmann::json::array());
  // The fake is not packaged, so no self-delete is attempted.
  EXPECT_EQ(json.at("self_delete"), "not_packaged");
  Strings stages;
  for (const auto& stage : json.at("stages")) {
    stages.push_back(stage.at("name").get<std::string>() + " " +
                     stage.at("outcome").get<std::string>());
  }
  EXPECT_EQ(stages, (Strings{"processes completed", "shortcuts completed", "registry completed",
                             "files completed", "settings completed"}));
  // The window's records, and then the clean-up of the Close button.
  const Strings records = setup.log.messages();
  EXPECT_EQ(records.front(), "=== Начало удаления ===");
  EXPECT_EQ(records.back(), "Все временные файлы Larkvane очищены");
  EXPECT_EQ(setup.box.listing("install"), Strings{"Uninstall.exe"});
  EXPECT_FALSE(setup.box.exists("temp/Ostrel_Installer.log"));
  EXPECT_FALSE(setup.box.exists("profile/AppData/Local/Larkvane"));
  EXPECT_TRUE(setup.box.canary_intact());
}

TEST(ConsoleRun, QuietWritesNoProgressAndTheSummaryIsShort) {
  Installed setup;
  // Quiet leaves stderr empty; stdout gets a two-line summary with the same counts as the JSON
  // run.
  const ConsoleRun run({"--quiet", "--install-path", setup.box.install()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lines_of(run.out), (Strings{"Larkvane has been successfully removed from your system.",
                                        "Files removed: 2, folders removed: 2"}));
}

TEST(ConsoleRun, PackagedRunSparesItsOwnFileAndStartsTheSelfDeleteUnlessTold) {
  for (const bool no_self_delete : {false, true}) {
    SCOPED_TRACE(no_self_delete);
    Installed setup;
    setup.box.file("install/larkvane-uninstall.exe");
    // With the fake packaged and exe_path inside install, the install folder comes from the
    // executable's own folder.
    setup.scope.fake.packaged = true;
    setup.scope.fake.exe_path = setup.box.path("install/larkvane-uninstall.exe");
    Strings args{"--quiet", "--json"};  // no path: packaged mode takes its own folder
    if (no_self_delete) args.push_back("--no-self-delete");
    const ConsoleRun run(args);
    EXPECT_EQ(run.exit_code, 0);
    // The window's executable goes like any other file.
    EXPECT_EQ(setup.box.listing("install"), Strings{"larkvane-uninstall.exe"});
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("install_path"), setup.box.install());
    // Three files: Larkvane.exe, Голос.bin and Uninstall.exe. The running larkvane-uninstall.exe
    // is spared and is the only entry left.
    EXPECT_EQ(json.at("files_removed"), 3);
    EXPECT_EQ(json.at("self_delete"), no_self_delete ? "skipped" : "started");
    // One detached child is the started self-delete; --no-self-delete starts none.
    EXPECT_EQ(setup.scope.fake.detached_children.size(), no_self_delete ? 0u : 1u);
  }
}

TEST(ConsoleRun, FailedRunNamesTheStageAndSkipsTheFinishing) {
  Installed setup;
  const std::string unreadable = setup.box.unreadable_path();
  // An empty result means this system cannot produce such a path, so the test is skipped.
  if (unreadable.empty()) GTEST_SKIP() << "a name too long for one folder reads as absent here";
  setup.scope.fake.packaged = true;
  setup.scope.fake.exe_path = setup.box.path("install/larkvane-uninstall.exe");
  const ConsoleRun run({"--json", "--remove-settings", "--install-path", unreadable});
  EXPECT_EQ(run.exit_code, larkvane::EXIT_FAILED);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("outcome"), "failed");
  EXPECT_EQ(json.at("message").get<std::string>().rfind("Error: ", 0), 0u);
  // Stage 3 is files in the order processes, shortcuts, registry, files, settings. It fails, and
  // settings after it never runs.
  EXPECT_EQ(json.at("stages").at(3).at("outcome"), "failed");
  EXPECT_EQ(json.at("stages").at(4).at("outcome"), "not_run");
  // Even though packaged, a failed run starts no self-delete.
  EXPECT_EQ(json.at("self_delete"), "not_run");
  EXPECT_TRUE(setup.box.exists("temp/Ostrel_Installer.log"));  // no clean-up after a failure
  EXPECT_TRUE(setup.scope.fake.detached_children.empty());
}

TEST(ConsoleRun, UnsafeInstallPathIsRefusedWithItsOwnExitCode) {
  Installed setup;
  const ConsoleRun run({"--json", "--install-path", setup.box.profile()});
  EXPECT_EQ(run.exit_code, larkvane::EXIT_UNSAFE_PATH);
  // Empty stderr means not even the first progress line was printed.
  EXPECT_EQ(run.err, "");  // refused before the first stage
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("outcome"), "refused_unsafe");
  for (const auto& stage : json.at("stages")) EXPECT_NE(stage.at("outcome"), "completed");
  EXPECT_TRUE(setup.box.exists("profile/AppData/Local/Larkvane/data.bin"));
  EXPECT_TRUE(setup.box.exists("temp/Ostrel_Installer.log"));
}

// A folder whose entries cannot be deleted: read-only for a user other than root, immutable for
// root. Tried on a probe first; `works()` is false where neither holds (Windows ignores a
// folder's read-only attribute).
class LockedFolder {
 public:
  // It first locks probe and target by dropping write bits. If the probe's file then resists
  // deletion, the permission lock is enough. Otherwise the target is unlocked and the immutable
  // flag is tried. The target is remembered so the destructor can clear the flag, and works_ is
  // whether chattr succeeded on it.
  LockedFolder(const Sandbox& box, const std::string& relative) {
    for (const std::string& folder : {std::string("probe"), relative}) {
      box.file(folder + "/inside.dat");
      lock(box.path(folder));
    }
    if (!deletable(box.path("probe/inside.dat"))) {
      works_ = true;
      return;
    }
    unlock(box.path(relative));
    if (chattr("+i", box.path("probe")) && !deletable(box.path("probe/inside.dat"))) {
      chattr("-i", box.path("probe"));
      immutable_ = box.path(relative);
      works_ = chattr("+i", immutable_);
    }
  }
  // Clears the immutable flag so the target can be deleted again after the test.
  ~LockedFolder() {
    if (!immutable_.empty()) chattr("-i", immutable_);
  }
  bool works() const { return works_; }

 private:
  // Runs chattr through the shell with the path in single quotes and stderr discarded; true only
  // on exit status 0.
  static bool chattr(const char* flag, const std::string& path) {
    return std::system(("chattr " + std::string(flag) + " '" + path + "' 2>/dev/null").c_str()) ==
           0;
  }
  // Errors are ignored: a lock that did not take shows up only in the later deletable probe.
  static void lock(const std::string& path) {
    std::error_code ignored;
    fs::permissions(fs_path(path), fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove, ignored);
  }
  static void unlock(const std::string& path) {
    std::error_code ignored;
    fs::permissions(fs_path(path), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  // Deletes for real: a true answer means the file is gone.
  static bool deletable(const std::string& path) {
    try {
      platform::delete_file(path);
      return true;
    } catch (const platform::FileSystemError&) {
      return false;
    }
  }
  bool works_ = false;
  std::string immutable_;
};

TEST(ConsoleRun, ReadOnlyFolderStaysAndItsFileIsALeftoverInTheJson) {
  Installed setup;
  LockedFolder locked(setup.box, "install/voices/locked");
  if (!locked.works()) GTEST_SKIP() << "no way to lock a folder's entries here";
  const ConsoleRun run({"--quiet", "--json", "--install-path", setup.box.install()});
  // The locked file is the single leftover, which gives exit code 3.
  EXPECT_EQ(run.exit_code, larkvane::EXIT_ITEMS_STAYED);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("outcome"), "items_stayed");
  EXPECT_EQ(json.at("exit_code"), 3);
  EXPECT_EQ(json.at("leftovers_total"), 1);
  const auto& leftover = json.at("leftovers").at(0);
  EXPECT_EQ(leftover.at("item"), setup.box.path("install/voices/locked/inside.dat"));
  // The leftover must carry a non-empty reason.
  EXPECT_FALSE(leftover.at("reason").get<std::string>().empty());
  // Exactly one found file stayed, so removed is found minus one.
  EXPECT_EQ(json.at("files_removed"), json.at("files_found").get<int>() - 1);
  // A finished run: the clean-up ran all the same.
  EXPECT_FALSE(setup.box.exists("temp/Ostrel_Installer.log"));
}

}  // namespace
