// The guard that refuses install paths whose removal would destroy the system or the user's
// data: the pure decision in both path styles, the folders it protects here, and a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/install_path_guard.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

using larkvane::install_path_refusal;
using larkvane::lexical_path;
using larkvane::PathStyle;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;
using Strings = std::vector<std::string>;

// One table row: a path and whether the guard must refuse it.
struct Verdict {
  const char* path;
  bool refused;
};

// The path style is passed explicitly, so both tables give the same verdicts on any host. A
// failure shows the reason, or "-" when the path was accepted.
void expect_verdicts(const std::vector<Verdict>& table, const Strings& well_known,
                     PathStyle style) {
  for (const Verdict& v : table) {
    const auto reason = install_path_refusal(v.path, well_known, style);
    EXPECT_EQ(reason.has_value(), v.refused) << "'" << v.path << "': " << reason.value_or("-");
  }
}

TEST(InstallPathGuard, PosixRefusalTable) {
  // "/tmp/" with its trailing separator, "relative/skip" and the empty entry show that list
  // entries are normalized and that relative or empty entries are ignored.
  const Strings well_known = {
      "/", "/home/ann", "/home/ann/Desktop", "/usr", "/tmp/", "relative/skip", ""};
  // The guard refuses a path that is equal to or above a protected folder, and accepts one below
  // it. For example, "/home/ann/Programs/.." reduces to /home/ann and is refused, while
  // "/home/ann/../bob/Larkvane" reduces to /home/bob/Larkvane and is accepted.
  expect_verdicts(
      {
          {"", true},
          {"relative/Larkvane", true},
          {"./Larkvane", true},
          {"Larkvane", true},
          {"/", true},
          {"//", true},
          {"/..", true},
          {"/home", true},
          {"/home/ann", true},
          {"/home/ann/", true},
          {"/home//ann///", true},
          {"/home/./ann", true},
          {"/home/ann/Programs/..", true},
          {"/opt/../usr", true},
          {"/usr/lib/..", true},
          {"/tmp", true},
          {"/home/ann/Desktop", true},
          {"\\home\\ann", true},  // written with the other separator
          {"/home/ann/Programs/Larkvane", false},
          {"/home/ann/Desktop/Larkvane", false},
          {"/opt/larkvane", false},
          {"/tmp/sandbox/install", false},
          {"/home/anne", false},
          {"/HOME/ann", false},  // names keep their letter case here
          {"/usr2", false},
          {"/home/ann/../bob/Larkvane", false},
          {"/relative", false},  // a relative entry of the list protects nothing
      },
      well_known, PathStyle::posix);
}

TEST(InstallPathGuard, WindowsRefusalTable) {
  const Strings well_known = {
      "C:\\Windows",
      "C:\\Windows\\system32",
      "C:\\Program Files",
      "C:\\Program Files (x86)",
      "C:\\ProgramData",
      "C:\\Users\\Иван",
      "C:\\Users\\Иван\\Desktop",
      "C:\\Users\\Иван\\AppData\\Roaming",
      "C:\\Users\\Иван\\AppData\\Local",
      "C:\\Users\\Иван\\AppData\\Local\\Programs",
      "C:\\Users\\Иван\\AppData\\Local\\Temp\\",
      "\\\\fileserver\\home\\ivan",
  };
  // Names are compared without regard to letter case, Cyrillic included, and a "\\?\" prefix is
  // reduced to its drive or server share. "\\fileserver\home" and "C:\Users" are refused because
  // each contains a protected folder, while "C:\Users\Пётр" contains none.
  expect_verdicts(
      {
          {"", true},
          {"Larkvane", true},
          {"C:", true},
          {"C:Larkvane", true},                      // relative to the drive's current folder
          {"\\Larkvane", true},                      // rooted on the current drive
          {"\\\\?\\UNC\\?\\share\\Larkvane", true},  // a device namespace, not a server
          {"C:\\", true},
          {"c:/", true},
          {"D:\\", true},
          {"C:\\..", true},
          {"\\\\server\\share", true},
          {"\\\\server\\share\\", true},
          {"\\\\server", true},
          {"//server/share/.", true},
          {"\\\\?\\C:\\", true},
          {"\\\\?\\UNC\\server\\share", true},
          {"\\\\?\\Volume{1b3c}\\", true},
          {"C:\\Windows", true},
          {"c:/WINDOWS/System32/", true},
          {"C:\\Windows.", true},  // Windows drops the trailing dot
          {"C:\\Windows\\System32\\..", true},
          {"C:\\Program Files\\Larkvane\\..", true},
          {"C:\\Users", true},
          {"c:\\users\\иван", true},  // letter case ignored, Cyrillic included
          {"C:\\USERS\\ИВАН\\AppData", true},
          {"C:\\Users\\Иван\\AppData\\Local\\Programs\\", true},
          {"\\\\?\\C:\\Program Files", true},
          {"\\\\fileserver\\home", true},
          {"C:\\Program Files\\Larkvane", false},
          {"C:\\Program Files (x86)\\Larkvane", false},
          {"C:\\Users\\Иван\\AppData\\Local\\Programs\\Larkvane", false},
          {"c:/users/иван/appdata/local/programs/larkvane/", false},
          {"C:\\Users\\Иван\\AppData\\Local\\Temp\\sandbox\\install", false},
          {"C:\\Users\\Иван\\Desktop\\Larkvane", false},
          {"C:\\Users\\Пётр", false},
          {"D:\\Apps\\Larkvane", false},
          {"C:\\Windows2", false},
          {"\\\\server\\share\\Larkvane", false},
          {"\\\\?\\C:\\Program Files\\Larkvane", false},
          {"\\\\?\\UNC\\server\\share\\Larkvane", false},
      },
      well_known, PathStyle::windows);
}

TEST(InstallPathGuard, LexicalForms) {
  struct Case {
    const char* path;
    PathStyle style;
    const char* root;
    Strings names;
  };
  // Roots are normalized, with the drive letter upper-cased and the separator made a backslash.
  // "." and empty names are dropped, ".." removes the previous name, and ".." at the root is
  // ignored. Trailing dots and blanks are trimmed, so "a. " becomes "a" and "b.." becomes "b",
  // which the final ".." then removes.
  const Case cases[] = {
      {"/a/./b//c/../d/", PathStyle::posix, "/", {"a", "b", "d"}},
      {"/../../a", PathStyle::posix, "/", {"a"}},
      {"c:/a\\b/", PathStyle::windows, "C:\\", {"a", "b"}},
      {"C:\\a. \\b..\\..", PathStyle::windows, "C:\\", {"a"}},
      {"\\\\srv\\sh\\x\\..\\y", PathStyle::windows, "\\\\srv\\sh", {"y"}},
      {"\\\\?\\UNC\\srv\\sh\\x", PathStyle::windows, "\\\\srv\\sh", {"x"}},
      {"\\\\?\\D:\\x", PathStyle::windows, "D:\\", {"x"}},
  };
  for (const Case& c : cases) {
    const auto lexical = lexical_path(c.path, c.style);
    ASSERT_TRUE(lexical) << c.path;
    EXPECT_EQ(lexical->root, c.root) << c.path;
    EXPECT_EQ(lexical->names, c.names) << c.path;
  }
}

TEST(InstallPathGuard, RefusalsNameTheirReason) {
  const Strings well_known = {"/home/ann"};
  // The five reasons: empty, not absolute, the root itself, equal to a protected folder, and
  // containing one. Each message repeats the path as given, trailing separator included, together
  // with the protected folder as listed.
  EXPECT_EQ(install_path_refusal("", well_known, PathStyle::posix), "путь установки пуст");
  EXPECT_EQ(install_path_refusal("a/b", well_known, PathStyle::posix),
            "путь установки не абсолютный: a/b");
  EXPECT_EQ(install_path_refusal("/", well_known, PathStyle::posix),
            "путь установки указывает на корень: /");
  EXPECT_EQ(install_path_refusal("/home/ann/", well_known, PathStyle::posix),
            "путь установки совпадает с защищённой папкой /home/ann: /home/ann/");
  EXPECT_EQ(install_path_refusal("/home", well_known, PathStyle::posix),
            "путь установки содержит защищённую папку /home/ann: /home");
}

TEST(InstallPathGuard, WellKnownFoldersComeFromThisSystemAndItsEnvironment) {
  Sandbox box("well known");
  // Built from the sandbox's environment, so the sandbox profile and its AppData folders appear in
  // the list.
  const auto folders = larkvane::well_known_folders();
  const auto holds = [&](const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
  };
  EXPECT_TRUE(holds(box.profile()));
  EXPECT_TRUE(holds(platform::join(box.profile(), "Desktop")));
  EXPECT_TRUE(holds(box.appdata()));
  EXPECT_TRUE(holds(box.localappdata()));
  EXPECT_TRUE(holds(platform::temp_folder()));
  if (larkvane::NATIVE_PATH_STYLE == PathStyle::posix) {
    EXPECT_TRUE(holds("/"));
    EXPECT_TRUE(holds("/usr"));
  }
  // The sandbox's install folder lies below protected ones, never above them.
  EXPECT_EQ(install_path_refusal(box.install(), folders), std::nullopt);
  EXPECT_NE(install_path_refusal(box.profile(), folders), std::nullopt);
  EXPECT_NE(install_path_refusal(box.root(), folders), std::nullopt);

  box.env().unset("LOCALAPPDATA");
  box.env().set("APPDATA", "");
  const auto without = larkvane::well_known_folders();
  EXPECT_EQ(std::count(without.begin(), without.end(), box.localappdata()), 0);
  EXPECT_EQ(std::count(without.begin(), without.end(), std::string()), 0);
  // Unsetting LOCALAPPDATA and emptying APPDATA together remove four entries, and no empty string
  // is added in their place.
  EXPECT_EQ(without.size() + 4, folders.size());
}

// A refused path: the start records, the ERROR record, one failed `finished`, and nothing else.
TEST(InstallPathGuard, RefusedRunRemovesNothing) {
  Sandbox box("refused run");
  ScopedFake scope;
  // The fake reports no desktop folder.
  scope.fake.desktop_folder = "";
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane";
  // "InstallLocation" is registered with a default value. The check further down that no registry
  // key was deleted shows that the registry stage never ran.
  scope.fake.set_registry_value(platform::RegistryRoot::current_user, key, "InstallLocation", {});
  box.file("profile/Desktop/Larkvane.lnk");
  box.file("profile/Documents/thesis.txt");
  box.file("profile/AppData/Roaming/Larkvane/settings.json");
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane.lnk");
  const Strings before = box.listing("");

  struct Case {
    std::string path;
    std::string shown;  // the path as the user's text names it
  };
  // shown keeps the caller's text exactly, so a profile path with a trailing separator is echoed
  // with that separator.
  const Case cases[] = {
      {box.profile(), box.profile()},
      {box.profile() + platform::SEPARATOR, box.profile() + platform::SEPARATOR},
      {"", ""},
      {"Programs/Larkvane", "Programs/Larkvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    const larkvane::Localization loc("en");
    std::vector<int> percents;
    std::vector<std::pair<bool, std::string>> finished;
    // The engine is a temporary, and run() has finished before the statement ends, so the captured
    // vectors are complete when they are checked.
    larkvane::UninstallEngine(
        c.path, true, loc,
        {[&](int percent, const std::string&) { percents.push_back(percent); },
         [&](bool ok, const std::string& text) { finished.emplace_back(ok, text); }})
        .run();
    // The refusal comes before the first stage, so no progress value is reported.
    EXPECT_TRUE(percents.empty());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].first);
    EXPECT_EQ(finished[0].second,
              "Error: The install folder looks unsafe to remove, nothing was removed: " + c.shown);
    const auto records = log.records();
    // Exactly four records: the start banner first and the ERROR last. The ERROR has three
    // details, and the third holds the guard's reason, which begins "путь установки".
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, "=== Начало удаления ===");
    EXPECT_EQ(records[3].level, logging::Level::error);
    EXPECT_EQ(records[3].message, "Отказ: небезопасная папка установки");
    ASSERT_EQ(records[3].details.size(), 3u);
    EXPECT_NE(records[3].details[2].find("путь установки"), std::string::npos);
    EXPECT_EQ(box.listing(""), before);
    EXPECT_TRUE(box.canary_intact());
    // No process was waited on and no key was deleted, so neither the process stage nor the
    // registry stage ran.
    EXPECT_TRUE(scope.fake.waited_children.empty());
    EXPECT_TRUE(scope.fake.deleted_keys.empty());
  }
}

// The finished text follows the "ru" localization. The empty path is refused, which leaves nothing
// after the final ": ". The empty progress callback is never called, because a refusal reports no
// progress.
TEST(InstallPathGuard, RefusalSpeaksTheWindowsLanguage) {
  ScopedFake scope;
  const larkvane::Localization loc("ru");
  std::string text;
  larkvane::UninstallEngine("", false, loc, {{}, [&](bool, const std::string& t) { text = t; }})
      .run();
  EXPECT_EQ(text,
            "Ошибка: Папка установки выглядит небезопасной для удаления, ничего не удалено: ");
}

}  // namespace

// Both paths look safe lexically: "documents-link/.." reduces to the install folder itself.
// Through the links, however, they reach the profile, so the engine must refuse them.
TEST(InstallPathGuard, PathsThatReachAProtectedFolderThroughALinkAreRefused) {
  Sandbox box("guard links");
  ScopedFake scope;
  box.file("profile/Documents/thesis.txt");
  std::error_code error;
  namespace fs = std::filesystem;
  // Both calls share one error_code, and the error_code overloads clear it on success. A failed
  // first call could therefore be hidden by a successful second one, which is why the link itself
  // is also checked.
  fs::create_directory_symlink(testing_support::fs_path(box.profile()),
                               testing_support::fs_path(box.path("install/profile-link")), error);
  fs::create_directory_symlink(testing_support::fs_path(box.path("profile/Documents")),
                               testing_support::fs_path(box.path("install/documents-link")), error);
  if (error || !box.exists("install/profile-link")) GTEST_SKIP() << "no links on this system";
  const larkvane::Localization loc("en");
  const std::string sep(1, platform::SEPARATOR);
  for (const std::string& path :
       {box.path("install/profile-link"), box.path("install/documents-link") + sep + ".."}) {
    SCOPED_TRACE(path);
    LogCapture log;
    std::vector<bool> outcomes;
    larkvane::UninstallEngine(
        path, true, loc, {nullptr, [&](bool ok, const std::string&) { outcomes.push_back(ok); }})
        .run();
    // Exactly one finished call, and it reports failure.
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(log.records().back().message, "Отказ: небезопасная папка установки");
    EXPECT_TRUE(box.exists("profile/Documents/thesis.txt"));
  }
}
