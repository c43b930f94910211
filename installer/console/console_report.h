// What the console program prints on standard output: a short summary for people, or one JSON
// object for scripts (the README documents its fields).
#pragma once

#include <string>

#include "installer/exit_codes.h"
#include "installer/localization.h"
#include "installer/removal/dry_run.h"
#include "installer/unattended_uninstall.h"

namespace larkvane {

std::string run_report_text(const UnattendedResult& result, const Localization& loc);
std::string run_report_json(const UnattendedRequest& request, const UnattendedResult& result);

// 0 unless the installation could not be read (1) or the path is refused as unsafe (4).
ExitCode dry_run_exit_code(const DryRunReport& report);
std::string dry_run_text(const DryRunReport& report, const Localization& loc);
std::string dry_run_json(const DryRunReport& report);

}  // namespace larkvane
