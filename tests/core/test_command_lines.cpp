// The two command lines: the console program's options and Uninstall.exe's quiet-mode switches.
// Bad input gets its message and the usage exit code; only exact names are options or switches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/console/console_options.h"
#include "installer/exit_codes.h"
#include "installer/localization.h"
#include "installer/quiet_mode.h"
#include "support/console_run.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

using larkvane::ConsoleOptions;
using larkvane::UsageError;
using larkvane::WindowArguments;
using Args = std::vector<std::string>;

// Parses with English messages. On a UsageError it records a non-fatal failure that carries the
// message, then returns a default ConsoleOptions, so the caller's field checks still run and also
// fail against that default.
ConsoleOptions parsed(const Args& args) {
  const auto result = larkvane::parse_console_options(args, larkvane::Localization("en"));
  if (const auto* error = std::get_if<UsageError>(&result)) {
    ADD_FAILURE() << "unexpected usage error: " << error->message;
    return {};
  }
  return std::get<ConsoleOptions>(result);
}

// Each row pairs an argument list with the expected install path and the six flags. "--quiet"
// given twice is accepted, unlike a repeated --install-path. In "--install-path=/opt/a=b" only the
// first '=' splits, so the value keeps "a=b". Blanks, Cyrillic and "%x%" pass through verbatim.
TEST(ConsoleOptions, EachOptionSetsItsOwnField) {
  struct Case {
    Args args;
    std::optional<std::string> path;
    // Written as 0/1 in the table and held as vector<bool>, so one EXPECT_EQ compares all six
    // flags in this order.
    std::vector<bool> flags;  // remove_settings, dry_run, json, no_self_delete, quiet, help
  };
  const Case cases[] = {
      {{}, std::nullopt, {0, 0, 0, 0, 0, 0}},
      {{"--install-path", "C:\\Program Data\\Лар %x%"},
       "C:\\Program Data\\Лар %x%",
       {0, 0, 0, 0, 0, 0}},
      {{"--install-path=/opt/a=b"}, "/opt/a=b", {0, 0, 0, 0, 0, 0}},
      {{"--remove-settings"}, std::nullopt, {1, 0, 0, 0, 0, 0}},
      {{"--dry-run"}, std::nullopt, {0, 1, 0, 0, 0, 0}},
      {{"--json"}, std::nullopt, {0, 0, 1, 0, 0, 0}},
      {{"--no-self-delete"}, std::nullopt, {0, 0, 0, 1, 0, 0}},
      {{"--quiet", "--quiet"}, std::nullopt, {0, 0, 0, 0, 1, 0}},
      {{"--help"}, std::nullopt, {0, 0, 0, 0, 0, 1}},
      {{"--json", "--install-path", "D:\\L", "--dry-run", "--remove-settings"},
       "D:\\L",
       {1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Prints the row's arguments with any failure, so the failing case is named.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ConsoleOptions options = parsed(c.args);
    EXPECT_EQ(options.install_path, c.path);
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    EXPECT_EQ((std::vector<bool>{options.remove_settings, options.dry_run, options.json,
                                 options.no_self_delete, options.quiet, options.help}),
              c.flags);
  }
}

// Every row must fail with exit EXIT_USAGE, empty stdout, and stderr holding the message, the
// usage line and the --help pointer. Options are case-sensitive ("--Json"), and "-h" is no alias.
// An option that follows --install-path is not taken as its value. A repeat is an error even with
// the same value or a mixed '=' and space form. An empty value has its own message. Positional
// arguments, "/S" included, are refused.
TEST(ConsoleOptions, BadInputGetsItsMessageTheUsageAndExitCodeTwo) {
  testing_support::ScopedFake scope;  // English, and no Windows service is ever reached
  testing_support::LogCapture log;
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "Unknown option: --bogus"},
      {{"-h"}, "Unknown option: -h"},
      {{"--Json"}, "Unknown option: --Json"},
      {{"--install-path"}, "The option --install-path needs a value"},
      {{"--install-path", "--json"}, "The option --install-path needs a value"},
      {{"--install-path", "C:\\a", "--install-path", "C:\\a"},
       "The option --install-path is given more than once"},
      {{"--install-path=C:\\a", "--install-path", "C:\\b"},
       "The option --install-path is given more than once"},
      {{"--install-path", ""}, "The option --install-path is empty"},
      {{"--install-path="}, "The option --install-path is empty"},
      {{"C:\\Larkvane"}, "Unexpected argument: C:\\Larkvane"},
      {{"/S"}, "Unexpected argument: /S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Runs the console program with these arguments and captures its exit code, stdout and stderr.
    const testing_support::ConsoleRun run(c.args);
    EXPECT_EQ(run.exit_code, larkvane::EXIT_USAGE);
    EXPECT_EQ(run.err, c.message + "\n" +
                           "Usage: larkvane-uninstall [--install-path PATH] [--remove-settings] "
                           "[--dry-run] [--json] [--no-self-delete] [--quiet]\n"
                           "Options: larkvane-uninstall --help\n");
    EXPECT_EQ(run.out, "");
  }
  // Nothing ran: no stage, no dry run wrote a record.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(scope.fake.waited_children.empty());
}

TEST(ConsoleOptions, MessagesFollowTheUsersLanguage) {
  testing_support::ScopedFake scope;
  // Only the fake's locale changes, and it selects the Russian text. Only the first stderr line is
  // compared here.
  scope.fake.locale = "ru-RU";
  const testing_support::ConsoleRun run({"--install-path"});
  EXPECT_EQ(run.exit_code, larkvane::EXIT_USAGE);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Параметру --install-path нужно значение");
}

TEST(ConsoleOptions, HelpPrintsTheUsageAndOneLinePerOption) {
  testing_support::ScopedFake scope;
  const testing_support::ConsoleRun run({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  // Each '\n' closes one line, so a final newline adds no empty entry.
  for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
    end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
  }
  // Nine lines: the usage, one per option (seven), and the exit-code line.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0],
            "Usage: larkvane-uninstall [--install-path PATH] [--remove-settings] [--dry-run] "
            "[--json] [--no-self-delete] [--quiet]");
  const char* options[] = {"--install-path PATH", "--remove-settings", "--dry-run", "--json",
                           "--no-self-delete",    "--quiet",           "--help"};
  for (std::size_t i = 0; i < std::size(options); ++i) {
    // rfind(prefix, 0) == 0 is a starts-with test. Each option line opens with two spaces, the
    // option, then a space before its description.
    EXPECT_EQ(lines[i + 1].rfind(std::string("  ") + options[i] + " ", 0), 0u) << lines[i + 1];
  }
  EXPECT_EQ(lines[8].rfind("Exit codes: 0 ", 0), 0u);
}

// parse_window_arguments takes exact "/S" as quiet and "--remove-settings" as the flag, in any
// position. The first other argument becomes the path and later ones are dropped ("C:\\b"). Near
// misses such as "/s", "-S", "/S " and "/quiet" are plain arguments, and an empty string is a path
// too.
TEST(QuietSwitches, OnlyExactSwitchesAreSwitchesAndTheFirstOtherArgumentIsThePath) {
  struct Case {
    Args args;
    std::optional<std::string> path;
    bool quiet;
    bool remove_settings;
  };
  const Case cases[] = {
      {{}, std::nullopt, false, false},
      {{"C:\\Users\\Иван\\Larkvane"}, "C:\\Users\\Иван\\Larkvane", false, false},
      {{"/S"}, std::nullopt, true, false},
      {{"C:\\L y", "/S"}, "C:\\L y", true, false},
      {{"/S", "C:\\L", "--remove-settings"}, "C:\\L", true, true},
      {{"--remove-settings", "/S", "C:\\L"}, "C:\\L", true, true},
      // Not the exact switch: the install path, unchanged, and the wizard.
      {{"/s", "C:\\L"}, "/s", false, false},
      {{"-S"}, "-S", false, false},
      {{"C:\\L", "/S ", "/quiet"}, "C:\\L", false, false},
      {{"C:\\a", "C:\\b", "/S"}, "C:\\a", true, false},
      {{""}, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const WindowArguments parsed = larkvane::parse_window_arguments(c.args);
    EXPECT_EQ(parsed.install_path, c.path);
    EXPECT_EQ(parsed.quiet, c.quiet);
    EXPECT_EQ(parsed.remove_settings, c.remove_settings);
  }
}

TEST(QuietSwitches, QuietRunRemovesTheInstallationAndAnswersWithTheExitCode) {
  testing_support::Sandbox box;
  testing_support::ScopedFake scope;
  testing_support::LogCapture log;
  box.file("install/a/b.txt");
  box.file("profile/AppData/Roaming/Larkvane/settings.ini");
  // Both flags set: install emptied, the roaming settings folder gone, the canary untouched.
  EXPECT_EQ(larkvane::run_quiet_uninstall({box.install(), true, true}), larkvane::EXIT_REMOVED);
  EXPECT_EQ(box.listing("install"), std::vector<std::string>{});
  EXPECT_FALSE(box.exists("profile/AppData/Roaming/Larkvane"));
  EXPECT_TRUE(box.canary_intact());

  // The profile itself is no install folder: refused before anything is touched.
  EXPECT_EQ(larkvane::run_quiet_uninstall({box.profile(), true, true}), larkvane::EXIT_UNSAFE_PATH);
  // The profile's Desktop must survive the refused call.
  EXPECT_TRUE(box.exists("profile/Desktop"));
}

}  // namespace
