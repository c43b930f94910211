// The dry run over a sandbox installation: it reports what a real run removes, changes nothing
// (every entry's kind, size and time compared before and after), and its file count is the one
// the file stage logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/removal/dry_run.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/console_run.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fs_path;
using testing_support::Sandbox;
using Strings = std::vector<std::string>;

// Every entry below the sandbox root with its kind, size and modification time, links not
// followed: any change a run makes shows here.
std::map<std::string, std::tuple<int, std::uintmax_t, fs::file_time_type>> full_listing(
    const Sandbox& box) {
  std::map<std::string, std::tuple<int, std::uintmax_t, fs::file_time_type>> entries;
  for (auto it = fs::recursive_directory_iterator(fs_path(box.root()));
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    const bool regular = fs::is_regular_file(status);
    const auto time = fs::is_symlink(status) ? fs::file_time_type{} : it->last_write_time();
    entries[testing_support::utf8(it->path())] = {static_cast<int>(status.type()),
                                                  regular ? it->file_size() : 0, time};
  }
  return entries;
}

// An installation with everything a run removes, in the sandbox and the fake's registry.
struct Installation {
  Sandbox box{"dry run"};
  testing_support::ScopedFake scope;
  bool has_link = false;

  Installation() {
    box.file("install/Larkvane.exe", std::string(1000, 'x'));
    box.file("install/Uninstall.exe", "spared");
    box.file("install/models/voice one/weights.bin", std::string(2345, 'w'));
    box.file("install/models/Голос/uninstall.exe", std::string(40, 'c'));  // not the spared name
    box.file("install/plugins/deep/Uninstall.exe", "spared at any depth");
    box.folder("install/empty/inner");
    has_link = testing_support::make_link(box.canary(), box.path("install/to canary"), true);
    box.file("profile/Desktop/Larkvane.lnk");
    const std::string start_menu = "profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
    box.file(start_menu + "/Larkvane/Larkvane.lnk");
    box.file(start_menu + "/Uninstall Larkvane.lnk");
    box.file(start_menu + "/Other.lnk");
    box.file("profile/AppData/Roaming/Larkvane/settings.ini");
    box.file("profile/AppData/Local/Larkvane/cache.bin");
    box.file("temp/Larkvane_Installer.log");
    box.file("temp/larkvane_cleanup_17.cmd");
    box.file("temp/Larkvane_Installer.log.old");
    box.file("temp/Larkvane_Uninstaller.log");  // this run's own log, which no clean-up deletes
    scope.fake.set_registry_value(platform::RegistryRoot::current_user, larkvane::uninstall_key(),
                                  "InstallLocation", {platform::RegistryValue::Type::text, 0, "x"});
    scope.fake.processes =
        std::map<std::string, std::vector<std::uint32_t>>{{"Larkvane.exe", {4242, 4343}}};
  }
};

TEST(DryRun, ReportsWhatARunWouldRemoveAndChangesNothing) {
  Installation setup;
  const Sandbox& box = setup.box;
  const auto before = full_listing(box);
  testing_support::LogCapture log;

  const larkvane::DryRunReport report = larkvane::plan_uninstall(box.install(), true);

  EXPECT_EQ(full_listing(box), before);
  EXPECT_TRUE(setup.scope.fake.deleted_keys.empty());
  EXPECT_TRUE(setup.scope.fake.waited_children.empty());  // no taskkill
  EXPECT_TRUE(setup.scope.fake.detached_children.empty());

  EXPECT_FALSE(report.refusal);
  EXPECT_EQ(report.processes.value, (std::vector<std::uint32_t>{4242, 4343}));
  const std::string start_menu =
      box.path("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
  EXPECT_EQ(report.shortcuts, (Strings{box.path("profile/Desktop/Larkvane.lnk"),
                                       platform::join(start_menu, "Larkvane"),
                                       platform::join(start_menu, "Uninstall Larkvane.lnk")}));
  EXPECT_EQ(report.registry_keys.value,
            Strings{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane"});
  EXPECT_TRUE(report.install_folder_exists);
  EXPECT_FALSE(report.unreadable);
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.bytes, 1000u + 2345u + 40u);
  // models, its two subfolders, plugins, deep, empty, inner, and the link to a folder
  EXPECT_EQ(report.folders, setup.has_link ? 8u : 7u);
  EXPECT_EQ(report.spared_name, "Uninstall.exe");
  Strings spared = report.spared_files;
  std::sort(spared.begin(), spared.end());
  EXPECT_EQ(spared, (Strings{box.path("install/Uninstall.exe"),
                             box.path("install/plugins/deep/Uninstall.exe")}));
  EXPECT_EQ(report.links, setup.has_link ? Strings{box.path("install/to canary")} : Strings{});
  EXPECT_EQ(report.settings_folders, (Strings{box.path("profile/AppData/Roaming/Larkvane"),
                                              box.path("profile/AppData/Local/Larkvane")}));
  ASSERT_TRUE(report.temp_files.value);
  Strings temp;
  for (const auto& match : *report.temp_files.value) temp.push_back(match.kind + " " + match.path);
  EXPECT_EQ(temp, (Strings{"log " + box.path("temp/Larkvane_Installer.log"),
                           "batch_script " + box.path("temp/larkvane_cleanup_17.cmd")}));

  // The count is the file stage's own: a real run over the same tree logs the same number.
  testing_support::LogCapture real_log;
  const larkvane::Localization loc("en");
  larkvane::UninstallEngine engine(box.install(), true, loc, {});
  engine.run();
  const Strings records = real_log.messages();
  EXPECT_NE(std::find(records.begin(), records.end(),
                      "Файлов для удаления: " + std::to_string(report.files)),
            records.end());
  EXPECT_EQ(engine.counts().files_found, report.files);
  EXPECT_EQ(engine.counts().files_removed, report.files);
  EXPECT_TRUE(box.canary_intact());
}

TEST(DryRun, WithoutRemoveSettingsTheSettingsAreNotLookedAt) {
  Installation setup;
  testing_support::LogCapture log;
  EXPECT_TRUE(larkvane::plan_uninstall(setup.box.install(), false).settings_folders.empty());
}

TEST(DryRun, ServicesThatAreAbsentAreReportedAsUnknownNotAsNone) {
  Installation setup;
  setup.scope.fake.processes.reset();
  setup.scope.fake.registry_present = false;
  testing_support::LogCapture log;
  const auto report = larkvane::plan_uninstall(setup.box.install(), false);
  EXPECT_FALSE(report.processes.value);
  EXPECT_FALSE(report.processes.failure.empty());
  EXPECT_FALSE(report.registry_keys.value);
  EXPECT_EQ(report.files, 3u);
}

TEST(DryRun, ConsoleJsonHoldsTheReportAndTheExitCodes) {
  Installation setup;
  const Sandbox& box = setup.box;
  const auto before = full_listing(box);
  testing_support::LogCapture log;

  const testing_support::ConsoleRun run(
      {"--dry-run", "--json", "--remove-settings", "--install-path", box.install()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");  // a dry run has no stages to report
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("dry_run"), true);
  EXPECT_EQ(json.at("install_path"), box.install());
  EXPECT_EQ(json.at("install_folder").at("files"), 3);
  EXPECT_EQ(json.at("processes"), nlohmann::json::array({4242, 4343}));
  EXPECT_EQ(json.at("settings_folders").size(), 2u);
  EXPECT_TRUE(json.at("refused").is_null());

  // Refused as a real run would refuse it: exit code 4, and still nothing changed.
  const testing_support::ConsoleRun refused(
      {"--dry-run", "--json", "--install-path", box.profile()});
  EXPECT_EQ(refused.exit_code, 4);
  EXPECT_FALSE(nlohmann::json::parse(refused.out).at("refused").is_null());

  // A folder that is not there can be read: there is nothing in it.
  const testing_support::ConsoleRun missing({"--dry-run", "--install-path", box.path("nowhere")});
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_NE(missing.out.find("The install folder does not exist: " + box.path("nowhere")),
            std::string::npos);

  EXPECT_EQ(full_listing(box), before);
}

TEST(DryRun, AnInstallationThatCannotBeReadEndsWithExitCodeOne) {
  Installation setup;
  // A name longer than one folder name may be: its existence test fails for another reason than
  // absence, as it ends a real run. Windows reads such a name as absent.
  const std::string unreadable = setup.box.path(std::string(300, 'n'));
  try {
    platform::exists(unreadable);
    GTEST_SKIP() << "a name too long for one folder reads as absent here";
  } catch (const platform::FileSystemError&) {
  }
  testing_support::LogCapture log;
  const testing_support::ConsoleRun run({"--dry-run", "--install-path", unreadable});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("The install folder could not be read: "), std::string::npos);
}

}  // namespace
