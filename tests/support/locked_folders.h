// Folders whose permission bits keep their entries from being deleted or listed, for the scope
// of a test. Root passes over permission bits, so the calling thread puts those rights aside
// meanwhile (other threads keep theirs). Where permission bits cannot stop this process at all
// (Windows' read-only attribute on a folder stops nothing), `hold()` is false and the test skips.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class LockedFolders {
 public:
  // `probe` is a folder of the test's own, outside anything the test removes.
  explicit LockedFolders(const std::string& probe);
  // Gives the rights back, then the folders their bits, so the sandbox can go.
  ~LockedFolders();
  LockedFolders(const LockedFolders&) = delete;
  LockedFolders& operator=(const LockedFolders&) = delete;

  bool hold() const { return hold_; }
  // Entries can be listed but neither added nor deleted.
  void no_changes(const std::string& folder);
  // Cannot be listed at all.
  void no_listing(const std::string& folder);

 private:
  void lock(const std::string& folder, bool listable);
  bool hold_ = false;
  bool rights_set_aside_ = false;
  std::vector<std::string> locked_;
  unsigned saved_rights_[6] = {};
};

}  // namespace testing_support
