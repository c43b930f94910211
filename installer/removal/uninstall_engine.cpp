/*
 * Runs one uninstall attempt. `run` takes the per-user uninstall lock, and `_run_stages` then
 * either refuses an unsafe install path or calls the removal stages in their fixed order through a
 * table of member pointers. Each stage opens with a progress notification and a stage name set by
 * `_enter_stage`. Stages record what stays through `_record_leftover`; `_log_leftovers` writes
 * that list as one WARNING, and it goes out in the leftovers notification just before `finished`.
 * An exception from any stage lands in `run`'s catch, which logs an ERROR naming `current_stage_`
 * and sends a failed `finished`.
 */
#include "installer/removal/uninstall_engine.h"

#include <algorithm>
#include <typeinfo>

#include "installer/log.h"
#include "installer/removal/install_path_guard.h"
#include "installer/uninstall_lock.h"
#include "installer/windows_platform.h"

namespace larkvane {
namespace {

// The WARNING lists this many items; the rest are counted on its last line.
constexpr std::size_t LOGGED_LEFTOVERS = 200;

// Names the failure's type for the ERROR record. The platform's own errors and std::bad_alloc get
// fixed names; anything else gets typeid's name, whose spelling depends on the compiler.
std::string kind_of(const std::exception& failure) {
  if (dynamic_cast<const platform::FileSystemError*>(&failure)) return "FileSystemError";
  if (dynamic_cast<const platform::PlatformError*>(&failure)) return "PlatformError";
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return "std::bad_alloc";
  return typeid(failure).name();
}

// Withdraws the interruption WARNING however the run ends.
struct ExitWarningScope {
  ~ExitWarningScope() { logging::clear_exit_warning(); }
};

}  // namespace

UninstallEngine::UninstallEngine(std::string install_path, bool remove_settings,
                                 const Localization& loc, UninstallNotifications notify)
    : install_path_(std::move(install_path)),
      remove_settings_(remove_settings),
      loc_(loc),
      notify_(std::move(notify)) {}

void UninstallEngine::_send_progress(int percent, const std::string& text) {
  if (notify_.progress) notify_.progress(percent, text);
}

void UninstallEngine::_record_leftover(std::string item, std::string reason,
                                       bool unknown_contents) {
  leftovers_.add({std::move(item), std::move(reason), unknown_contents});
}

void UninstallEngine::_log_leftovers() const {
  if (leftovers_.empty()) return;
  std::vector<std::string> lines;
  const auto& items = leftovers_.items();
  // Lists at most 200 items. With a total of 250, 200 lines are listed and a last line counts the
  // other 50.
  const std::size_t listed = std::min(items.size(), LOGGED_LEFTOVERS);
  lines.reserve(listed + 1);
  for (std::size_t i = 0; i < listed; ++i) lines.push_back("  " + leftover_line(items[i]));
  if (leftovers_.total() > listed) {
    lines.push_back("  ... и ещё " + std::to_string(leftovers_.total() - listed));
  }
  logging::write(logging::Level::warning,
                 "Не удалось удалить элементов: " + std::to_string(leftovers_.total()),
                 std::move(lines));
}

void UninstallEngine::_enter_stage(const char* stage) {
  current_stage_ = stage;
  logging::set_exit_warning(std::string("Удаление прервано: процесс завершается на этапе ") +
                            stage);
}

void UninstallEngine::run() {
  // Reset so that a second call on the same engine starts with no leftovers and counts as failed
  // until the stages complete.
  leftovers_ = {};
  outcome_ = RunOutcome::failed;
  // Two runs over one folder would fight over every file and both fill one log.
  const UninstallLock lock;
  // A busy lock ends the attempt before any stage or exit warning is set, with one failed
  // `finished`.
  if (lock.busy()) {
    refused_busy_ = true;
    outcome_ = RunOutcome::already_running;
    logging::warning("Удаление уже выполняется в другом процессе; эта попытка ничего не удаляет");
    if (notify_.finished) {
      notify_.finished(false, loc_.tr("error_title") + ": " + loc_.tr("already_running"));
    }
    return;
  }
  // Declared after the lock check and before the try, so the warning is withdrawn on the normal
  // return and after a caught failure alike.
  const ExitWarningScope exit_warning;
  std::string failure_text;
  logging::FailureDetails details;
  try {
    _run_stages();
    // Success and the unsafe-path refusal both return here, since `_run_stages` has already set
    // `outcome_` and sent `finished`.
    return;
  } catch (const std::exception& failure) {
    failure_text = failure.what();
    details = {current_stage_, kind_of(failure), failure_text};
  } catch (...) {
    failure_text = "unknown failure";
    details = {current_stage_, "unknown", failure_text};
  }
  // `current_stage_` still names the stage that threw, because `_enter_stage` set it just before
  // the call.
  logging::error("Ошибка удаления", details);
  outcome_ = RunOutcome::failed;
  // Leftovers recorded by stages that finished before the failure are still reported, ahead of the
  // failed `finished`.
  if (!leftovers_.empty() && notify_.leftovers) notify_.leftovers(leftovers_);
  if (notify_.finished) notify_.finished(false, loc_.tr("error_title") + ": " + failure_text);
}

bool UninstallEngine::_refuse_unsafe_install_path() {
  const auto reason = unsafe_install_path_reason(install_path_);
  if (!reason) return false;
  outcome_ = RunOutcome::refused_unsafe;
  logging::error("Отказ: небезопасная папка установки", {"run", "UnsafeInstallPath", *reason});
  std::string text = loc_.tr("unsafe_install_path");
  const std::string_view marker = "{path}";
  if (const auto at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), install_path_);
  }
  if (notify_.finished) notify_.finished(false, loc_.tr("error_title") + ": " + text);
  return true;
}

void UninstallEngine::_run_stages() {
  _enter_stage("run");
  logging::info("=== Начало удаления ===");
  logging::info("install_path: " + install_path_);
  logging::info(std::string("remove_settings: ") + (remove_settings_ ? "True" : "False"));
  if (_refuse_unsafe_install_path()) return;

  struct Stage {
    int percent;
    const char* text_key;
    const char* name;
    void (UninstallEngine::*operation)();
  };
  const Stage stages[] = {
      {5, "progress_processes", "_kill_processes", &UninstallEngine::_kill_processes},
      {20, "progress_shortcuts", "_remove_shortcuts", &UninstallEngine::_remove_shortcuts},
      {35, "progress_registry", "_remove_registry", &UninstallEngine::_remove_registry},
      {50, "progress_files", "_remove_files", &UninstallEngine::_remove_files},
      {85, "progress_settings", "_remove_settings", &UninstallEngine::_remove_settings},
  };
  for (const Stage& stage : stages) {
    // The settings stage is skipped entirely unless settings removal was asked for, so no progress
    // for it is sent.
    if (stage.operation == &UninstallEngine::_remove_settings && !remove_settings_) continue;
    // Reset before the progress call, so a callback that throws is reported against "run" rather
    // than against the stage that just finished.
    current_stage_ = "run";
    _send_progress(stage.percent, loc_.tr(stage.text_key));
    _enter_stage(stage.name);
    (this->*stage.operation)();
  }
  _enter_stage("run");
  _send_progress(100, loc_.tr("progress_complete"));
  _log_leftovers();
  logging::info("=== Удаление успешно завершено ===");
  // Reaching here means every stage returned; any recorded leftover turns the result into
  // `items_stayed`.
  outcome_ = leftovers_.empty() ? RunOutcome::removed : RunOutcome::items_stayed;
  if (!leftovers_.empty() && notify_.leftovers) notify_.leftovers(leftovers_);
  if (notify_.finished) notify_.finished(true, loc_.tr("complete_desc"));
}

}  // namespace larkvane
