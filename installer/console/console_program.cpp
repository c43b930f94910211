/*
 * Turns the console program's arguments into one run and one exit code. The options are parsed
 * first. A usage error or --help ends the run there. Otherwise the install path (given or
 * detected) goes either to the dry run, which only plans, or to the unattended uninstall. Each of
 * those writes its report to `out` as text or JSON and picks the exit code.
 */
#include "installer/console/console_program.h"

#include "installer/console/console_options.h"
#include "installer/console/console_report.h"
#include "installer/exit_codes.h"
#include "installer/install_path.h"
#include "installer/removal/dry_run.h"
#include "installer/unattended_uninstall.h"

namespace larkvane {
namespace {

int dry_run(const std::string& install_path, const ConsoleOptions& options, const Localization& loc,
            const ConsoleStreams& streams) {
  // The plan is built and reported whatever it finds; its own state, not a thrown failure, decides
  // the exit code.
  const DryRunReport report = plan_uninstall(install_path, options.remove_settings);
  streams.out(options.json ? dry_run_json(report) : dry_run_text(report, loc));
  return dry_run_exit_code(report);
}

int uninstall(const std::string& install_path, const ConsoleOptions& options,
              const Localization& loc, const ConsoleStreams& streams) {
  // Self-delete stays on unless --no-self-delete was given; remove_settings is passed through
  // unchanged.
  const UnattendedRequest request{install_path, options.remove_settings, !options.no_self_delete};
  std::function<void(int, const std::string&)> progress;
  // With --quiet the callback stays an empty std::function, so no progress lines are written.
  // Otherwise each line goes to standard error, e.g. "40% text", keeping standard output for the
  // report alone.
  if (!options.quiet) {
    progress = [&](int percent, const std::string& text) {
      streams.err(std::to_string(percent) + "% " + text + "\n");
    };
  }
  const UnattendedResult result = run_unattended(request, loc, progress);
  streams.out(options.json ? run_report_json(request, result) : run_report_text(result, loc));
  return exit_code_for(result.outcome);
}

}  // namespace

int run_console_program(const std::vector<std::string>& arguments, const ConsoleStreams& streams) {
  const Localization loc;
  const auto parsed = parse_console_options(arguments, loc);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    // The usage error's message comes first, then the usage line and the hint to try help, each on
    // its own line.
    streams.err(error->message + "\n" + loc.tr("cli_usage") + "\n" + loc.tr("cli_try_help") + "\n");
    return EXIT_USAGE;
  }
  const ConsoleOptions& options = std::get<ConsoleOptions>(parsed);
  if (options.help) {
    streams.out(console_help_text(loc));
    // Help is a successful run, so it shares exit code 0 with a complete removal.
    return EXIT_REMOVED;
  }
  // With no --install-path the detected path is used.
  const std::string install_path = options.install_path.value_or(detect_install_path());
  if (options.dry_run) return dry_run(install_path, options, loc, streams);
  return uninstall(install_path, options, loc, streams);
}

}  // namespace larkvane
