// The paths below one folder, kept compactly: the folder's prefix once, and every path's
// remainder in one contiguous character buffer with its end offset beside it. A list of
// 100,000 files costs their names and four bytes each, not an allocation per path.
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
  // start with the folder's prefix, std::length_error past 4 GiB of path text.
  void add(std::string_view full_path);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.size() == 0; }

  // The part of path `i` after the folder's prefix.
  std::string_view remainder(std::size_t i) const;

  // Writes the full path of entry `i` into `out` and returns it; `out` keeps its capacity from
  // call to call, so a pass over the list allocates once.
  const std::string& full_path(std::size_t i, std::string& out) const;

  // The indexes of the entries ordered by the length of their full path in characters (code
  // points, not bytes), longest first; entries of equal length keep their order of addition.
  std::vector<std::uint32_t> longest_first() const;

 private:
  std::string prefix_;
  PlainArray<char> chars_;
  PlainArray<std::uint32_t> ends_;
};

}  // namespace larkvane
