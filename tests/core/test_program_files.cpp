// The file-removal stage against a real folder in a sandbox, with the canary folder beside the
// install folder proving that nothing outside it is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"
#include "support/stage_run.h"

namespace {

namespace fs = std::filesystem;
using larkvane::Localization;
using larkvane::UninstallEngine;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::make_link;
using testing_support::Sandbox;
using testing_support::ScopedFake;

using Report = testing_support::StageRun::Report;
using Strings = std::vector<std::string>;

// The stage under the fake platform, which sets the mode and the executable's path.
struct StageRun : testing_support::StageRun {
  using testing_support::StageRun::StageRun;
  ScopedFake scope;
};

// A link in the sandbox, or false where the system cannot make one (Wine).
TEST(ProgramFiles, ReportsEveryFiveHundredFilesWithPercentAndCounter) {
  struct Case {
    int files;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {1, {{50, "Removing files... (0/1)"}}},
      {501, {{50, "Removing files... (0/501)"}, {84, "Removing files... (500/501)"}}},
      {1234,
       {{50, "Removing files... (0/1234)"},
        {64, "Removing files... (500/1234)"},
        {78, "Removing files... (1000/1234)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    Sandbox box;
    for (int i = 0; i < c.files; ++i) {
      box.file("install/d" + std::to_string(i % 3) + "/e" + std::to_string(i % 5) + "/f" +
               std::to_string(i) + ".bin");
    }
    StageRun run(box.install());
    run();
    EXPECT_EQ(run.reports, c.reports);
    EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: " + std::to_string(c.files)});
    EXPECT_EQ(box.listing("install"), Strings{});
    EXPECT_TRUE(box.exists("install"));
    EXPECT_TRUE(box.canary_intact());
  }
}

TEST(ProgramFiles, EmptyFoldersGoInOnePassAndTheInstallFolderStays) {
  Sandbox box;
  box.folder("install/a/b/c");
  box.folder("install/x");
  StageRun run(box.install());
  run();
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 0"});
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(box.listing("install"), Strings{});
  EXPECT_TRUE(box.exists("install"));
}

TEST(ProgramFiles, MissingInstallFolderIsOneRecordAndNothingElse) {
  Sandbox box;
  StageRun run(box.path("install/never made"));
  run();
  EXPECT_EQ(run.log.lines(),
            Strings{"INFO Папка не существует: " + box.path("install/never made")});
  EXPECT_TRUE(run.reports.empty());
  EXPECT_TRUE(box.exists("install"));
  EXPECT_TRUE(box.canary_intact());
}

TEST(ProgramFiles, SparesTheUninstallerByExactNameAtAnyDepth) {
  struct Case {
    bool packaged;
    std::string spared;
    std::string other_case;  // the same name in other letters' case: deleted
    std::string unrelated;   // the other mode's name: deleted
  };
  const Case cases[] = {
      {false, "Uninstall.exe", "uninstall.exe", "Удалить Larkvane.exe"},
      {true, "Удалить Larkvane.exe", "удалить larkvane.exe", "Uninstall.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spared);
    Sandbox box;
    box.file("install/" + c.spared);
    box.file("install/a/b/c/" + c.spared);
    box.file("install/a/b/" + c.other_case);
    box.file("install/a/" + c.unrelated);
    box.file("install/a/b/c/data.bin");
    box.file("install/z/model.onnx");
    StageRun run(box.install());
    run.scope.fake.packaged = c.packaged;
    run.scope.fake.exe_path = box.path("elsewhere/" + c.spared);
    run();
    EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 4"});
    Strings kept{c.spared, "a", "a/b", "a/b/c", "a/b/c/" + c.spared};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(box.listing("install"), kept);
  }
}

TEST(ProgramFiles, LinksGoAsLinksAndTheirTargetsStay) {
  Sandbox box;
  box.file("install/app/real.txt");
  box.folder("install/app/data");
  if (!make_link(box.canary(), box.path("install/app/canary folder"), true) ||
      !make_link(box.path("canary/keep.txt"), box.path("install/app/data/canary file"), false)) {
    GTEST_SKIP() << "this system cannot make symbolic links";
  }
  StageRun run(box.install());
  run();
  // The link to a file is one of the files; the walk never went into the folder link.
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 2"});
  EXPECT_EQ(box.listing("install"), Strings{});
  EXPECT_TRUE(box.canary_intact());
}

// A file that a plain delete cannot remove: read-only where that is enough (Windows), in a
// read-only folder for a POSIX user other than root, immutable for root. Each way is tried on a
// probe outside the install folder first; the case is skipped when none holds.
class Undeletable {
 public:
  Undeletable(const Sandbox& box, const std::string& relative) {
    for (const std::string& target : {std::string("probe/held.dat"), relative}) {
      const std::string file = box.file(target);
      read_only(file);
      read_only(testing_support::utf8(fs_path(file).parent_path()));
    }
    if (!deletable(box.path("probe/held.dat"))) {
      works_ = true;
      return;
    }
    box.file("probe/immutable.dat");
    if (std::system(("chattr +i '" + box.path("probe/immutable.dat") + "' 2>/dev/null").c_str()) ==
            0 &&
        !deletable(box.path("probe/immutable.dat"))) {
      std::system(("chattr -i '" + box.path("probe/immutable.dat") + "'").c_str());
      immutable_ = box.path(relative);
      works_ = std::system(("chattr +i '" + immutable_ + "'").c_str()) == 0;
    }
  }
  ~Undeletable() {
    if (!immutable_.empty()) std::system(("chattr -i '" + immutable_ + "'").c_str());
  }
  bool works() const { return works_; }

 private:
  static void read_only(const std::string& path) {
    std::error_code ignored;
    fs::permissions(fs_path(path), fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove, ignored);
  }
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

TEST(ProgramFiles, FileThatCannotBeDeletedIsReportedAndKeepsItsFolders) {
  Sandbox box;
  box.file("install/b/free.txt");
  box.file("install/c.txt");
  Undeletable held(box, "install/a/locked/held.dat");
  if (!held.works()) GTEST_SKIP() << "no way to make a file undeletable here";
  StageRun run(box.install());
  run();
  const auto records = run.log.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Файлов для удаления: 3");
  EXPECT_EQ(records[1].level, logging::Level::warning);
  const std::string prefix = "Не удалось удалить: " + box.path("install/a/locked/held.dat") + ": ";
  EXPECT_EQ(records[1].message.substr(0, prefix.size()), prefix);
  EXPECT_GT(records[1].message.size(), prefix.size());  // the failure's own text follows
  EXPECT_EQ(run.reports, (std::vector<Report>{{50, "Removing files... (0/3)"}}));
  EXPECT_EQ(box.listing("install"), (Strings{"a", "a/locked", "a/locked/held.dat"}));
}

TEST(ProgramFiles, LinksThatLeadNowhereGoAsLinksAndEndNothing) {
  Sandbox box;
  box.file("install/a/one.txt");
  box.file("install/two.txt");
  // A link to itself (its type test fails with a loop, not with absence) and a dangling one.
  if (!make_link("loop", box.path("install/a/loop"), false) ||
      !make_link(box.path("gone"), box.path("install/dangling"), false)) {
    GTEST_SKIP() << "this system cannot make symbolic links";
  }
  StageRun run(box.install());
  run();
  EXPECT_EQ(run.log.lines(), Strings{"INFO Файлов для удаления: 2"});
  EXPECT_EQ(run.reports, (std::vector<Report>{{50, "Removing files... (0/2)"}}));
  EXPECT_EQ(box.listing("install"), Strings{});
  EXPECT_TRUE(box.canary_intact());
}

// An attacker who can write inside the install folder swaps a subfolder for a link to a victim
// folder after the walk, at the first deletion: the file pass then reaches a file below it, or
// the folder pass an empty folder below it. Nothing of the victim's may go, and what the swap
// moved away stays, with a WARNING for a file (the folder pass is silent by design).
TEST(ProgramFiles, ASubfolderSwappedForALinkDuringTheRunLeadsNoDeletionOutside) {
  struct Case {
    const char* name;
    Strings in_sub;  // what `sub` holds; the same names in the victim folder
    Strings warned;  // relative paths with a WARNING
  };
  const Case cases[] = {
      {"a file below it", {"inner", "notes.txt"}, {"sub/notes.txt"}},
      {"a folder below it", {"inner"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    for (int i = 0; i < 50; ++i) box.file("install/f" + std::to_string(i) + ".bin");
    for (const std::string& name : c.in_sub) {
      for (const char* folder : {"install/sub/", "victim/"}) {
        if (name == "inner") box.folder(folder + name);
        if (name != "inner") box.file(folder + name, folder);
      }
    }
    if (!make_link(box.path("victim"), box.path("probe-link"), true)) {
      GTEST_SKIP() << "this system cannot make symbolic links";
    }
    bool swapped = false;
    StageRun run(box.install());
    run.scope.fake.before_deletion_hook = [&](const std::string&) {
      if (swapped) return;
      swapped = true;
      fs::rename(fs_path(box.path("install/sub")), fs_path(box.path("moved away")));
      ASSERT_TRUE(make_link(box.path("victim"), box.path("install/sub"), true));
    };
    run();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(box.listing("victim"), c.in_sub);
    EXPECT_EQ(box.listing("moved away"), c.in_sub);
    Strings warned;
    for (const auto& record : run.log.records()) {
      if (record.level != logging::Level::warning) continue;
      const std::string prefix = "Не удалось удалить: " + box.install() + platform::SEPARATOR;
      ASSERT_EQ(record.message.substr(0, prefix.size()), prefix);
      std::string rest = record.message.substr(prefix.size());
      warned.push_back(rest.substr(0, rest.find(": ")));
      EXPECT_NE(rest.find("is no longer the folder that was listed"), std::string::npos) << rest;
    }
    for (auto& path : warned) std::replace(path.begin(), path.end(), platform::SEPARATOR, '/');
    EXPECT_EQ(warned, c.warned);
    // What the swap refused is told as left behind, not passed over as removed.
    Strings left;
    for (const larkvane::Leftover& item : run.leftovers.items()) {
      if (item.item.size() <= box.install().size()) continue;
      std::string rest = item.item.substr(box.install().size() + 1);
      std::replace(rest.begin(), rest.end(), platform::SEPARATOR, '/');
      left.push_back(rest);
    }
    for (const std::string& path : c.warned) {
      EXPECT_NE(std::find(left.begin(), left.end(), path), left.end()) << path;
    }
    // The link itself goes in the folder pass, as links do.
    EXPECT_EQ(box.listing("install"), Strings{});
    EXPECT_TRUE(box.canary_intact());
  }
}

}  // namespace
