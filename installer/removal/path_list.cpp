#include "installer/removal/path_list.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>

#include "installer/windows_platform.h"

namespace larkvane {
namespace {

std::size_t code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

// The walk forms every path as the folder joined with the names below it, so they all share
// exactly this prefix.
PathList::PathList(std::string_view folder) : prefix_(platform::join(folder, "")) {}

void PathList::add(std::string_view full_path) {
  if (!full_path.starts_with(prefix_)) {
    throw std::invalid_argument("path outside the listed folder: '" + std::string(full_path) + "'");
  }
  full_path.remove_prefix(prefix_.size());
  if (chars_.size() + full_path.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("path list too long");
  }
  chars_.append(full_path.data(), full_path.size());
  const auto end = static_cast<std::uint32_t>(chars_.size());
  ends_.append(&end, 1);
}

std::string_view PathList::remainder(std::size_t i) const {
  const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(chars_.data() + begin, ends_[i] - begin);
}

const std::string& PathList::full_path(std::size_t i, std::string& out) const {
  out.assign(prefix_);
  out.append(remainder(i));
  return out;
}

std::vector<std::uint32_t> PathList::longest_first() const {
  // The prefix is common to all, so the remainders' lengths order the full paths alike.
  std::vector<std::uint32_t> lengths(size());
  for (std::size_t i = 0; i < size(); ++i) {
    lengths[i] = static_cast<std::uint32_t>(code_points(remainder(i)));
  }
  std::vector<std::uint32_t> order(size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return lengths[a] > lengths[b]; });
  return order;
}

}  // namespace larkvane
