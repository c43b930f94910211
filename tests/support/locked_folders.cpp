/*
 * Lets a test lock folders against change or listing, even when it runs as root. Where Linux
 * capabilities exist, the constructor first drops the calling thread's override rights. It then
 * locks a probe folder holding one file and tries to delete that file, and `hold()` reports
 * whether the lock held. The destructor gives the rights back before adding owner bits to every
 * folder it recorded.
 */
#include "support/locked_folders.h"

#include <filesystem>
#include <fstream>

#include "support/sandbox.h"

#if __has_include(<linux/capability.h>)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#define LARKVANE_THREAD_CAPABILITIES 1
#endif

namespace testing_support {
namespace fs = std::filesystem;

namespace {

#ifdef LARKVANE_THREAD_CAPABILITIES
// The rights by which root reads, writes and deletes past permission bits.
constexpr unsigned OVERRIDE_RIGHTS =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// The raw call acts on the calling thread alone, which is what a test wants.
bool thread_rights(unsigned (&data)[6], bool set) {
  // Version 3 takes two data records of three words each (effective, permitted, inheritable),
  // which is why the saved rights span six words.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  auto* records = reinterpret_cast<__user_cap_data_struct*>(data);
  return syscall(set ? SYS_capset : SYS_capget, &header, records) == 0;
}
#endif

bool deletable(const fs::path& file) {
  std::error_code error;
  return fs::remove(file, error) && !error;
}

}  // namespace

LockedFolders::LockedFolders(const std::string& probe) {
#ifdef LARKVANE_THREAD_CAPABILITIES
  static_assert(sizeof(__user_cap_data_struct) * 2 == sizeof saved_rights_);
  // If the rights cannot be read, nothing is set aside and the destructor restores nothing.
  if (thread_rights(saved_rights_, false)) {
    unsigned reduced[6];
    std::copy(std::begin(saved_rights_), std::end(saved_rights_), reduced);
    reduced[0] &= ~OVERRIDE_RIGHTS;  // effective set, first word
    rights_set_aside_ = thread_rights(reduced, true);
  }
#endif
  const fs::path folder = fs_path(probe);
  fs::create_directories(folder);
  std::ofstream(folder / "held.dat") << "x";
  lock(probe, true);
  // True only when the removal did not delete the file, meaning the read-only bits stop this
  // process.
  hold_ = !deletable(folder / "held.dat");
}

LockedFolders::~LockedFolders() {
#ifdef LARKVANE_THREAD_CAPABILITIES
  if (rights_set_aside_) thread_rights(saved_rights_, true);
#endif
  for (const std::string& folder : locked_) {
    std::error_code ignored;
    fs::permissions(fs_path(folder), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

void LockedFolders::no_changes(const std::string& folder) { lock(folder, true); }

void LockedFolders::no_listing(const std::string& folder) { lock(folder, false); }

void LockedFolders::lock(const std::string& folder, bool listable) {
  // replace sets exactly these bits, so group and other lose theirs: r-x for the owner when
  // listable, nothing otherwise.
  const auto bits = listable ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::none;
  std::error_code ignored;
  fs::permissions(fs_path(folder), bits, fs::perm_options::replace, ignored);
  // Recorded even when the permission change failed, and once per call, so the destructor gives
  // bits back to every folder named, the probe included.
  locked_.push_back(folder);
}

}  // namespace testing_support
