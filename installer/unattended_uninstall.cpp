/*
 * Runs an uninstall without a window and turns the engine's progress notifications into per-stage
 * states. Each notification's percent is mapped to the last stage whose opening percent it has
 * reached, and a change of stage marks the previous one completed. After the run, the stage under
 * way when the engine failed is marked failed. Only a run that removed everything or left items
 * goes on to the finishing. The remaining functions map outcomes and states to exit codes and
 * names.
 */
#include "installer/unattended_uninstall.h"

#include <iterator>

#include "installer/finishing/finish_uninstall.h"
#include "installer/windows_platform.h"

namespace larkvane {
namespace {

// The stages in their order, each with the percent of the notification that opens it. The file
// stage's own reports (50 to 84) stay within it.
struct StageOpening {
  const char* name;
  int first_percent;
};
// These must match the percents `UninstallEngine::_run_stages` sends as each stage opens; its
// closing 100 completes the last stage that ran.
constexpr StageOpening STAGE_OPENINGS[] = {
    {"processes", 5}, {"shortcuts", 20}, {"registry", 35}, {"files", 50}, {"settings", 85}};
constexpr int COMPLETE_PERCENT = 100;

// The stage a notification belongs to; -1 for the closing one.
int stage_of(int percent) {
  // Takes the last opening not above `percent`. The file stage's report at 67 gives index 3,
  // files; 100 gives -1.
  int stage = -1;
  for (int i = 0; i < static_cast<int>(std::size(STAGE_OPENINGS)); ++i) {
    if (percent >= STAGE_OPENINGS[i].first_percent) stage = i;
  }
  return percent >= COMPLETE_PERCENT ? -1 : stage;
}

}  // namespace

UnattendedResult run_unattended(const UnattendedRequest& request, const Localization& loc,
                                const std::function<void(int, const std::string&)>& progress) {
  UnattendedResult result;
  for (const StageOpening& opening : STAGE_OPENINGS) result.stages.push_back({opening.name});
  // Settings is the last entry, and the engine sends no 85 notification when it is skipped.
  if (!request.remove_settings) result.stages.back().state = StageState::skipped;

  int current = -1;  // the stage under way
  UninstallEngine engine(request.install_path, request.remove_settings, loc,
                         {[&](int percent, const std::string& text) {
                            const int stage = stage_of(percent);
                            // The file stage's repeated reports stay in one stage, so only a
                            // change completes the stage before. The first notification has no
                            // stage before it to complete.
                            if (stage != current && current >= 0) {
                              result.stages[current].state = StageState::completed;
                            }
                            current = stage;
                            if (progress) progress(percent, text);
                          },
                          [&](bool, const std::string& text) { result.message = text; }});
  engine.run();
  result.counts = engine.counts();
  result.leftovers = engine.leftovers();
  result.outcome = engine.outcome();
  // A refusal or failure before any notification leaves every stage `not_run`. The outcome
  // `already_running` is not marked as a failure here.
  if (result.outcome == RunOutcome::failed && current >= 0) {
    result.stages[current].state = StageState::failed;
  }
  if (result.outcome != RunOutcome::removed && result.outcome != RunOutcome::items_stayed) {
    return result;
  }

  const bool packaged = platform::services().packaged_mode();
  finishing::finish_uninstall(request.install_path, request.self_delete
                                                        ? finishing::SelfDelete::allowed
                                                        : finishing::SelfDelete::skipped);
  if (!request.self_delete) {
    result.self_delete = SelfDeleteState::skipped;
  } else {
    // Reported from packaged mode alone; whether the self-delete script then succeeds is left to
    // the log.
    result.self_delete = packaged ? SelfDeleteState::started : SelfDeleteState::not_packaged;
  }
  return result;
}

ExitCode exit_code_for(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::removed:
      return EXIT_REMOVED;
    case RunOutcome::items_stayed:
      return EXIT_ITEMS_STAYED;
    case RunOutcome::refused_unsafe:
      return EXIT_UNSAFE_PATH;
    case RunOutcome::already_running:
      return EXIT_ALREADY_RUNNING;
    case RunOutcome::failed:
      break;
  }
  // `failed`, and any value outside the enumeration, falls through to `EXIT_FAILED`.
  return EXIT_FAILED;
}

const char* outcome_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::removed:
      return "removed";
    case RunOutcome::items_stayed:
      return "items_stayed";
    case RunOutcome::refused_unsafe:
      return "refused_unsafe";
    case RunOutcome::already_running:
      return "already_running";
    case RunOutcome::failed:
      break;
  }
  return "failed";
}

const char* stage_state_name(StageState state) {
  switch (state) {
    case StageState::completed:
      return "completed";
    case StageState::failed:
      return "failed";
    case StageState::skipped:
      return "skipped";
    case StageState::not_run:
      break;
  }
  return "not_run";
}

const char* self_delete_name(SelfDeleteState state) {
  switch (state) {
    case SelfDeleteState::started:
      return "started";
    case SelfDeleteState::not_packaged:
      return "not_packaged";
    case SelfDeleteState::skipped:
      return "skipped";
    case SelfDeleteState::not_run:
      break;
  }
  return "not_run";
}

}  // namespace larkvane
