// One uninstall without a window: the engine's stages with the same log, then the finishing the
// Close button runs. The window's quiet mode and the console program both run it, so a script
// gets the wizard's sequence and one exit code for each kind of result.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/exit_codes.h"
#include "installer/localization.h"
#include "installer/removal/leftovers.h"
#include "installer/removal/uninstall_engine.h"

namespace larkvane {

enum class StageState { completed, failed, not_run, skipped };

struct StageReport {
  const char* name;  // "processes", "shortcuts", "registry", "files", "settings"
  StageState state = StageState::not_run;
};

enum class SelfDeleteState {
  started,       // asked for: the script's own failure, if any, is in the log
  not_packaged,  // a development run has no self-delete
  skipped,       // the caller asked for none
  not_run,       // the uninstall did not finish, so nothing of the finishing ran
};

struct UnattendedResult {
  RunOutcome outcome = RunOutcome::failed;
  std::string message;  // the text of the engine's finished notification
  std::vector<StageReport> stages;
  RemovalCounts counts;
  Leftovers leftovers;
  SelfDeleteState self_delete = SelfDeleteState::not_run;
};

struct UnattendedRequest {
  std::string install_path;
  bool remove_settings = false;
  bool self_delete = true;
};

// Runs the engine, then, when it finished (everything removed or items stayed), the temporary-file
// clean-up and the self-delete. `progress` receives every progress notification; it may be
// empty. Never throws but for lack of memory.
UnattendedResult run_unattended(const UnattendedRequest& request, const Localization& loc,
                                const std::function<void(int, const std::string&)>& progress);

// The process exit code of an outcome.
ExitCode exit_code_for(RunOutcome outcome);

// "removed", "items_stayed", "failed", "refused_unsafe", "already_running"; "completed", ... for
// stages.
const char* outcome_name(RunOutcome outcome);
const char* stage_state_name(StageState state);
const char* self_delete_name(SelfDeleteState state);

}  // namespace larkvane
