// One uninstall attempt: the five removal stages in their fixed order, with the progress and
// the single finished notification that the window shows. Qt-free; the GUI's worker thread runs
// it and turns the callbacks into queued signals.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "installer/localization.h"
#include "installer/removal/leftovers.h"

namespace larkvane {

// What the file stage found and removed; all zero until it has run.
struct RemovalCounts {
  std::size_t files_found = 0;
  std::size_t files_removed = 0;
  std::size_t folders_removed = 0;
};

struct UninstallNotifications {
  std::function<void(int percent, const std::string& text)> progress;
  std::function<void(bool success, const std::string& text)> finished;
  // Sent once, just before `finished`, when the run left items behind.
  std::function<void(const Leftovers& leftovers)> leftovers = {};
};

// How an attempt ended, for the front ends that turn it into an exit code.
enum class RunOutcome {
  removed,          // finished, and everything it was meant to remove is gone
  items_stayed,     // finished, but `leftovers()` lists what could not be removed
  failed,           // ended early through the guard with the ERROR record (or never ran)
  refused_unsafe,   // the install path was refused before anything was removed
  already_running,  // another process holds the uninstall lock: nothing was removed
};

class UninstallEngine {
 public:
  UninstallEngine(std::string install_path, bool remove_settings, const Localization& loc,
                  UninstallNotifications notify);

  // The whole attempt inside one guard, holding the per-user uninstall lock. Ends with exactly
  // one `finished`; never throws. While another process holds the lock nothing is removed and
  // `finished` reports it (`refused_busy` then tells a front end why).
  void run();
  bool refused_busy() const { return refused_busy_; }

  // The stages, in the order `run` calls them. Each guards its own items; what a stage leaves
  // unguarded (an existence or type test failing for another reason than absence) throws.
  void _kill_processes();
  void _remove_shortcuts();
  void _remove_registry();
  void _remove_files();
  void _remove_settings();

  const std::string& install_path() const { return install_path_; }
  bool remove_settings() const { return remove_settings_; }
  const RemovalCounts& counts() const { return counts_; }
  // What the attempt was meant to remove and could not, in the order it was found.
  const Leftovers& leftovers() const { return leftovers_; }
  RunOutcome outcome() const { return outcome_; }

 private:
  void _send_progress(int percent, const std::string& text);
  void _record_leftover(std::string item, std::string reason, bool unknown_contents = false);
  // The WARNING that lists the leftovers; nothing when there are none.
  void _log_leftovers() const;
  // Names the stage in failures and in the WARNING written should the process end meanwhile.
  void _enter_stage(const char* stage);
  void _run_stages();
  // Before anything is removed: a path whose removal would destroy the system or the user's
  // data ends the attempt with an ERROR record and a failed `finished`. True when refused.
  bool _refuse_unsafe_install_path();

  std::string install_path_;
  bool remove_settings_;
  const Localization& loc_;
  UninstallNotifications notify_;
  const char* current_stage_ = "run";
  bool refused_busy_ = false;
  RemovalCounts counts_;
  Leftovers leftovers_;
  RunOutcome outcome_ = RunOutcome::failed;
};

}  // namespace larkvane
