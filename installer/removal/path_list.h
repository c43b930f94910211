// The paths below one folder, kept compactly: the folder's prefix once, and every path's
// remainder in one contiguous character buffer with its end offset beside it. A list of
// 100,000 files costs their names and four bytes each, not an allocation per path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkvane {

class PathList {
 public:
  // Paths that will be added all lie below `folder`.
  explicit PathList(std::string_view folder);

  // Appends a full path below the folder. Throws std::invalid_argument for a path that does not
  // start with the folder's prefix, std::length_error past 4 GiB of path text.
  void add(std::string_view full_path);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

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
  std::string chars_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace larkvane
