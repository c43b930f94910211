// One uninstall at a time, and the WARNING an ending process leaves when a run is cut short.
#include <gtest/gtest.h>

#include <thread>

#include "installer/localization.h"
#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/unattended_uninstall.h"
#include "installer/uninstall_lock.h"
#include "support/fake_platform.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

using larkvane::UninstallEngine;
using testing_support::Gate;
using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

// What the engine reports: success and text from the finish callback, and how many progress
// callbacks came.
struct Outcome {
  bool success = false;
  std::string text;
  int progress_reports = 0;
};

// A run on a thread of its own, held inside its first stage (the termination command).
class HeldRun {
 public:
  // The fake's waited_handler blocks the engine's first waited command on the gate, so the
  // constructor returns only once the run is inside that stage.
  HeldRun(ScopedFake& scope, const std::string& install, const larkvane::Localization& loc)
      : engine_(install, false, loc,
                {[this](int, const std::string&) { ++outcome.progress_reports; },
                 [this](bool success, const std::string& text) {
                   outcome.success = success;
                   outcome.text = text;
                 }}) {
    // Set before the thread starts, so the engine's first waited command is sure to find it.
    scope.fake.waited_handler = [this](const std::vector<std::string>&) { gate_.wait_open(); };
    thread_ = std::thread([this] { engine_.run(); });
    gate_.wait_entered();
  }
  // Opening the gate lets the held command return; join waits until the run ends and its callbacks
  // have filled outcome.
  void finish() {
    gate_.open();
    thread_.join();
  }
  // Declared before engine_, whose callbacks write to it.
  Outcome outcome;

 private:
  Gate gate_;
  UninstallEngine engine_;
  std::thread thread_;
};

// Runs an engine to its end on the calling thread; refused_busy, when given, receives whether it
// turned the run down because another held the lock.
Outcome run_now(const std::string& install, const larkvane::Localization& loc,
                bool* refused_busy = nullptr) {
  Outcome outcome;
  UninstallEngine engine(install, false, loc,
                         {[&](int, const std::string&) { ++outcome.progress_reports; },
                          [&](bool success, const std::string& text) {
                            outcome.success = success;
                            outcome.text = text;
                          }});
  engine.run();
  if (refused_busy != nullptr) *refused_busy = engine.refused_busy();
  return outcome;
}

}  // namespace

TEST(UninstallLock, ARunHoldsItSoASecondRunRemovesNothing) {
  ScopedFake scope;
  Sandbox box("lock");
  box.file("install/voice.bin");
  const larkvane::Localization en("en"), ru("ru");
  HeldRun first(scope, box.install(), en);

  LogCapture log;
  bool refused = false;
  // The second run is refused at once: no progress reports, a localized error text, and the
  // install file untouched.
  const Outcome second = run_now(box.install(), en, &refused);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(second.success);
  EXPECT_EQ(second.text, "Error: Larkvane is already being uninstalled.");
  EXPECT_EQ(second.progress_reports, 0);
  EXPECT_EQ(run_now(box.install(), ru).text, "Ошибка: Удаление Larkvane уже выполняется.");
  // The quiet mode and the console program end with exit code 5.
  const larkvane::UnattendedResult quiet = larkvane::run_unattended({box.install()}, en, {});
  EXPECT_EQ(quiet.outcome, larkvane::RunOutcome::already_running);
  EXPECT_EQ(larkvane::exit_code_for(quiet.outcome), larkvane::EXIT_ALREADY_RUNNING);
  EXPECT_STREQ(larkvane::outcome_name(quiet.outcome), "already_running");
  EXPECT_TRUE(box.exists("install/voice.bin"));
  EXPECT_TRUE(larkvane::another_uninstall_running());
  // The three refusal lines match the three refused attempts (two run_now calls and
  // run_unattended), followed by one further warning.
  const std::string refusal =
      "WARNING Удаление уже выполняется в другом процессе; эта попытка ничего не удаляет";
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                refusal, refusal, refusal,
                "WARNING Удаление уже выполняется в другом процессе; этот экземпляр завершается"}));

  first.finish();
  EXPECT_TRUE(first.outcome.success);
  EXPECT_FALSE(box.exists("install/voice.bin"));
  EXPECT_FALSE(larkvane::another_uninstall_running());
  EXPECT_TRUE(run_now(box.install(), en).success) << "the lock is free once the run is over";
  EXPECT_EQ(box.listing("temp"), std::vector<std::string>{}) << "nothing of the lock stays";
}

TEST(UninstallLock, AProcessEndingMidRunLeavesOneWarningNamingTheStage) {
  ScopedFake scope;
  Sandbox box("exit-warning");
  const larkvane::Localization en("en");
  // No run is under way and the LogCapture does not exist yet, so nothing is expected from this
  // call.
  logging::write_exit_warning();  // nothing under way: nothing written
  LogCapture log;
  HeldRun run(scope, box.install(), en);
  // Two calls during the held run still yield a single warning, naming the stage the run is held
  // in.
  logging::write_exit_warning();
  logging::write_exit_warning();
  run.finish();
  // After finish no run is under way, so this call adds nothing.
  logging::write_exit_warning();
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    // rfind from position 0 is a starts-with test.
    if (line.rfind("WARNING Удаление прервано", 0) == 0) warnings.push_back(line);
  }
  EXPECT_EQ(warnings,
            std::vector<std::string>{
                "WARNING Удаление прервано: процесс завершается на этапе _kill_processes"});
  EXPECT_TRUE(run.outcome.success);
}
