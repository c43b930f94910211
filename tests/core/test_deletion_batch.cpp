// A delete inside a deletion batch may go relative to the folder it opened for the previous
// file; outside one, and whenever that folder has gone, it must name what the path names now.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installer/windows_platform.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fs_path;
using testing_support::Sandbox;

TEST(DeletionBatch, OutsideABatchADeleteGoesByThePathAsItStandsNow) {
  Sandbox box;
  platform::delete_file(box.file("d/first"));
  fs::rename(fs_path(box.path("d")), fs_path(box.path("moved")));
  box.file("moved/second");
  platform::delete_file(box.file("d/second"));
  EXPECT_FALSE(box.exists("d/second"));
  EXPECT_TRUE(box.exists("moved/second"));
}

TEST(DeletionBatch, InsideABatchAFolderRemovedAndMadeAgainIsStillFound) {
  Sandbox box;
  const platform::DeletionBatch batch;
  platform::delete_file(box.file("d/first"));
  fs::remove(fs_path(box.path("d")));
  platform::delete_file(box.file("d/second"));
  EXPECT_FALSE(box.exists("d/second"));
  EXPECT_THROW(platform::delete_file(box.path("d/second")), platform::FileSystemError);
}

}  // namespace
