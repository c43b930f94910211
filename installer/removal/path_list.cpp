/*
 * Keeps the paths below one folder by splitting each added path into its subfolder and its own
 * name. Consecutive paths with the same subfolder share one Run, and the names lie end to end in
 * one buffer, found through their end offsets. full_path rebuilds a path from the prefix, the
 * subfolder of the run found by binary search, and the name. longest_first ranks the entries by
 * length in code points.
 */
#include "installer/removal/path_list.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>

#include "installer/windows_platform.h"

namespace larkvane {
namespace {

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so the ten-byte "Папка"
// counts as 5.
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
  const std::size_t last_separator = full_path.find_last_of("/\\");
  // A name directly below the folder gives an empty subfolder; "sub/a.txt" splits into "sub/" and
  // "a.txt", the separator staying with the subfolder.
  const std::size_t folder_size = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  const std::string_view subfolder = full_path.substr(0, folder_size);
  const std::string_view own_name = full_path.substr(folder_size);
  constexpr std::size_t LIMIT = std::numeric_limits<std::uint32_t>::max();
  // Offsets and indexes are stored as uint32_t, so both limits are checked before anything is
  // appended.
  if (names_.size() + own_name.size() > LIMIT || size() + 1 > LIMIT) {
    throw std::length_error("path list too long");
  }
  // A run starts only when the subfolder differs from the last run's; a subfolder met again after
  // another one gets a second run.
  if (runs_.size() == 0 || folder(runs_.size() - 1) != subfolder) {
    if (folders_.size() + subfolder.size() > LIMIT) throw std::length_error("path list too long");
    folders_.append(subfolder.data(), subfolder.size());
    // The run's first entry is the index the name is about to take.
    const Run run{static_cast<std::uint32_t>(size()), static_cast<std::uint32_t>(folders_.size())};
    runs_.append(&run, 1);
  }
  names_.append(own_name.data(), own_name.size());
  const auto end = static_cast<std::uint32_t>(names_.size());
  name_ends_.append(&end, 1);
}

std::size_t PathList::run_of(std::size_t entry) const {
  const Run* begin = runs_.data();
  // Takes the first run that starts after the entry and steps back one. Runs are ordered by first,
  // and run 0 starts at entry 0 because the first add always opens a run.
  const Run* after = std::upper_bound(begin, begin + runs_.size(), entry,
                                      [](std::size_t i, const Run& run) { return i < run.first; });
  return static_cast<std::size_t>(after - begin) - 1;
}

std::string_view PathList::folder(std::size_t run) const {
  // Each piece begins where the previous one ends, so only end offsets are stored.
  const std::uint32_t begin = run == 0 ? 0 : runs_[run - 1].folder_end;
  return std::string_view(folders_.data() + begin, runs_[run].folder_end - begin);
}

std::string_view PathList::name(std::size_t entry) const {
  const std::uint32_t begin = entry == 0 ? 0 : name_ends_[entry - 1];
  return std::string_view(names_.data() + begin, name_ends_[entry] - begin);
}

const std::string& PathList::full_path(std::size_t i, std::string& out) const {
  out.assign(prefix_);
  out.append(folder(run_of(i)));
  out.append(name(i));
  return out;
}

std::vector<std::uint32_t> PathList::longest_first() const {
  // The prefix is common to all, so the lengths below it order the full paths alike.
  std::vector<std::uint32_t> lengths(size());
  for (std::size_t run = 0; run < runs_.size(); ++run) {
    // The subfolder's length is counted once per run, not once per entry.
    const std::size_t folder_length = code_points(folder(run));
    const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1].first : size();
    for (std::size_t i = runs_[run].first; i < end; ++i) {
      lengths[i] = static_cast<std::uint32_t>(folder_length + code_points(name(i)));
    }
  }
  std::vector<std::uint32_t> order(size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return lengths[a] > lengths[b]; });
  return order;
}

}  // namespace larkvane
