// What one uninstall was meant to remove and could not: each item with its path (or registry
// key) and the failure's text. Bounded, so a tree of undeletable files cannot exhaust memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace larkvane {

struct Leftover {
  std::string item;    // a path, or a registry key as "HKCU\..." / "HKLM\..."
  std::string reason;  // the failure's own text
  // A folder that could not be listed: its contents are unknown.
  bool unknown_contents = false;
};

class Leftovers {
 public:
  static constexpr std::size_t KEPT = 1000;

  void add(Leftover leftover) {
    ++total_;
    if (items_.size() < KEPT) items_.push_back(std::move(leftover));
  }
  // The first `KEPT` items, in the order they were found.
  const std::vector<Leftover>& items() const { return items_; }
  // Every item found, kept or not.
  std::size_t total() const { return total_; }
  bool empty() const { return total_ == 0; }

 private:
  std::vector<Leftover> items_;
  std::size_t total_ = 0;
};

// One item as the log lists it: "path: reason", a folder whose contents are unknown marked so.
inline std::string leftover_line(const Leftover& leftover) {
  return leftover.item + (leftover.unknown_contents ? " (содержимое неизвестно)" : "") + ": " +
         leftover.reason;
}

}  // namespace larkvane
