// The program-file stage run by itself: its records and its progress reports, in English.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"
#include "support/log_capture.h"

namespace testing_support {

struct StageRun {
  using Report = std::pair<int, std::string>;

  explicit StageRun(std::string install_path) : install(std::move(install_path)) {}

  void operator()() {
    larkvane::UninstallEngine engine(
        install, false, loc,
        {[this](int percent, const std::string& text) { reports.emplace_back(percent, text); },
         {}});
    engine._remove_files();
    leftovers = engine.leftovers();
  }

  std::string install;
  LogCapture log;
  larkvane::Localization loc{"en"};
  std::vector<Report> reports;
  larkvane::Leftovers leftovers;
};

}  // namespace testing_support
