// The paths below one folder, kept compactly: the folder's prefix once, each run of paths that
// share a subfolder with that subfolder once, and every path's own name in one contiguous
// character buffer with its end offset beside it. A walk lists a folder's entries together, so a
// list of 100,000 files costs little more than their names and four bytes each, with no
// allocation per path; a smaller list is fewer fresh pages to fault in, which is most of what
// the list costs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace larkvane {

// A growing array of plain values that grows with realloc, which can extend a large block in
// place (or by remapping it) instead of copying it into fresh memory: every page is touched
// once, which matters when a page fault is expensive, as it is in many virtual machines.
template <typename T>
class PlainArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  std::size_t size() const { return size_; }
  const T* data() const { return items_.get(); }
  const T& operator[](std::size_t i) const { return items_.get()[i]; }

  // Throws std::bad_alloc when memory runs out.
  void append(const T* items, std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
    std::copy(items, items + count, items_.get() + size_);
    size_ += count;
  }

 private:
  struct Free {
    void operator()(T* items) const { std::free(items); }
  };
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ * 2;
    while (capacity < needed) capacity *= 2;
    T* grown = static_cast<T*>(std::realloc(items_.get(), capacity * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    items_.release();
    items_.reset(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<T, Free> items_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class PathList {
 public:
  // Paths that will be added all lie below `folder`.
  explicit PathList(std::string_view folder);

  // Appends a full path below the folder. Throws std::invalid_argument for a path that does not
  // start with the folder's prefix, std::length_error past 4 GiB of names or of subfolders.
  void add(std::string_view full_path);

  std::size_t size() const { return name_ends_.size(); }
  bool empty() const { return name_ends_.size() == 0; }

  // Writes the full path of entry `i` into `out` and returns it; `out` keeps its capacity from
  // call to call, so a pass over the list allocates once.
  const std::string& full_path(std::size_t i, std::string& out) const;

  // The indexes of the entries ordered by the length of their full path in characters (code
  // points, not bytes), longest first; entries of equal length keep their order of addition.
  std::vector<std::uint32_t> longest_first() const;

 private:
  // Entries from `first` on (up to the next run's first) lie in the subfolder whose text, with
  // its trailing separator, ends at `folder_end` in folders_.
  struct Run {
    std::uint32_t first;
    std::uint32_t folder_end;
  };
  std::size_t run_of(std::size_t entry) const;
  std::string_view folder(std::size_t run) const;
  std::string_view name(std::size_t entry) const;

  std::string prefix_;
  PlainArray<char> folders_;
  PlainArray<Run> runs_;
  PlainArray<char> names_;
  PlainArray<std::uint32_t> name_ends_;
};

}  // namespace larkvane
