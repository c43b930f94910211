// Deletions confined to one folder: they reach what the path names below it now and nothing
// outside it; and the memory of volumes that refused the POSIX-semantics delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "installer/windows_platform.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fs_path;
using testing_support::Sandbox;

TEST(ConfinedFolder, AFolderMovedAwayAndMadeAgainIsStillFound) {
  Sandbox box;
  platform::ConfinedFolder install(box.install());
  install.delete_file(box.file("install/d/first"));
  box.file("install/d/kept");
  fs::rename(fs_path(box.path("install/d")), fs_path(box.path("moved")));
  install.delete_file(box.file("install/d/second"));
  EXPECT_FALSE(box.exists("install/d/second"));
  EXPECT_THROW(install.delete_file(box.path("install/d/second")), platform::FileSystemError);
  install.remove_empty_folder(box.path("install/d"));
  EXPECT_EQ(box.listing("install"), std::vector<std::string>{});
  EXPECT_EQ(box.listing("moved"), std::vector<std::string>{"kept"});
}

TEST(ConfinedFolder, PathsThatAreNotPlainNamesBelowTheFolderAreRefused) {
  Sandbox box;
  box.file("install/sub/a.txt");
  box.file("elsewhere/a.txt");
  const std::string sep(1, platform::SEPARATOR);
  platform::ConfinedFolder install(box.install());
  for (const std::string& path :
       {box.path("elsewhere/a.txt"), box.install() + sep + ".." + sep + "elsewhere" + sep + "a.txt",
        box.install() + "-other" + sep + "a.txt", box.install(), box.install() + sep}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(install.delete_file(path), platform::FileSystemError);
    EXPECT_THROW(install.remove_empty_folder(path), platform::FileSystemError);
  }
  EXPECT_TRUE(box.exists("elsewhere/a.txt"));
  EXPECT_TRUE(box.exists("install/sub/a.txt"));
  EXPECT_TRUE(box.canary_intact());
}

TEST(ConfinedFolder, ARootThatIsALinkIsRefusedWhenAskedTo) {
  Sandbox box;
  box.file("install/a.txt");
  if (!testing_support::make_link(box.install(), box.path("link"), true)) {
    GTEST_SKIP() << "this system cannot make symbolic links";
  }
  EXPECT_THROW(
      platform::ConfinedFolder(box.path("link"), platform::ConfinedFolder::RootLink::refuse),
      platform::FileSystemError);
  platform::ConfinedFolder followed(box.path("link"));
  followed.delete_file(platform::join(box.path("link"), "a.txt"));
  EXPECT_FALSE(box.exists("install/a.txt"));
}

// Two volumes, one of which refuses the POSIX-semantics delete as unsupported: that one is asked
// once and then goes straight to the classic delete; the other keeps the fast one throughout,
// whichever volume comes first and however the deletions interleave.
TEST(PosixDeleteRefusals, TheMemoryNeverCrossesVolumes) {
  constexpr std::uint64_t REFUSING = 0x1111, SUPPORTING = 0x2222;
  const std::vector<std::vector<std::uint64_t>> orders = {
      {REFUSING, REFUSING, REFUSING, SUPPORTING, SUPPORTING, SUPPORTING},
      {SUPPORTING, SUPPORTING, REFUSING, REFUSING, SUPPORTING, REFUSING},
      {SUPPORTING, REFUSING, SUPPORTING, REFUSING, SUPPORTING, REFUSING},
  };
  for (const auto& order : orders) {
    platform::PosixDeleteRefusals refusals;
    std::map<std::uint64_t, int> posix_tries, classic;
    for (const std::uint64_t volume : order) {
      platform::delete_on_volume(
          refusals, volume,
          [&] {
            ++posix_tries[volume];
            return volume == REFUSING ? platform::DispositionOutcome::unsupported
                                      : platform::DispositionOutcome::deleted;
          },
          [&] { ++classic[volume]; });
    }
    EXPECT_EQ(posix_tries[REFUSING], 1);
    EXPECT_EQ(classic[REFUSING], 3);
    EXPECT_EQ(posix_tries[SUPPORTING], 3);
    EXPECT_EQ(classic[SUPPORTING], 0);
    EXPECT_TRUE(refusals.refused(REFUSING));
    EXPECT_FALSE(refusals.refused(SUPPORTING));
  }
}

// A refusal other than "unsupported" (access denied, a read-only file) is the deletion's own
// failure: it reaches the caller, no classic delete is tried, and nothing is remembered.
TEST(PosixDeleteRefusals, OtherRefusalsAreFailuresAndAreNotRemembered) {
  platform::PosixDeleteRefusals refusals;
  int classic = 0;
  EXPECT_THROW(platform::delete_on_volume(
                   refusals, 7,
                   []() -> platform::DispositionOutcome {
                     throw platform::FileSystemError("[WinError 5] Access is denied");
                   },
                   [&] { ++classic; }),
               platform::FileSystemError);
  EXPECT_EQ(classic, 0);
  EXPECT_FALSE(refusals.refused(7));
}

}  // namespace
