/*
 * Builds everything the console program prints on standard output. Each report comes either as
 * localized text, built with tr and fill, or as one JSON object with its keys in insertion order.
 * Results the dry run could not learn arrive as an Answer with no value and a failure text.
 * put_answer turns that into a null JSON field beside a "_unknown" field. answer_lines turns it
 * into a heading and an "unknown" line. dry_run_exit_code is shared by the JSON report's exit_code
 * field and the program's own return value, so the two always agree.
 */
#include "installer/console/console_report.h"

#include <nlohmann/json.hpp>

#include "installer/console/console_options.h"

namespace larkvane {
namespace {

// Fields in the order the README documents them.
using json = nlohmann::ordered_json;

// Paths come from the file system and need not be valid UTF-8 outside Windows: such bytes are
// shown as U+FFFD rather than ending the program.
std::string dumped(const json& object) {
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// `value` is built by the caller and used only when the answer is known. Otherwise the field is
// null and the failure text goes beside it, e.g. "processes": null, "processes_unknown":
// "<failure>".
template <typename T>
void put_answer(json& object, const char* name, const Answer<T>& answer, json value) {
  if (answer.value) {
    object[name] = std::move(value);
  } else {
    object[name] = nullptr;
    object[std::string(name) + "_unknown"] = answer.failure;
  }
}

// An empty list still prints its heading, followed by the "none" line, so every section shows.
void list_lines(std::string& out, const std::string& heading, const std::vector<std::string>& lines,
                const Localization& loc) {
  out += heading + "\n";
  if (lines.empty()) out += loc.tr("cli_dry_none") + "\n";
  for (const std::string& line : lines) out += "  " + line + "\n";
}

// `line` formats one item as text. An unknown answer prints the heading and the failure instead of
// any items.
template <typename T, typename Line>
void answer_lines(std::string& out, const std::string& heading,
                  const Answer<std::vector<T>>& answer, const Localization& loc, Line line) {
  if (!answer.value) {
    out += heading + "\n" + fill(loc.tr("cli_dry_unknown"), {{"e", answer.failure}}) + "\n";
    return;
  }
  std::vector<std::string> lines;
  for (const T& item : *answer.value) lines.push_back(line(item));
  list_lines(out, heading, lines, loc);
}

}  // namespace

std::string run_report_text(const UnattendedResult& result, const Localization& loc) {
  std::string out = result.message + "\n";
  out += fill(loc.tr("cli_counts"), {{"files", std::to_string(result.counts.files_removed)},
                                     {"folders", std::to_string(result.counts.folders_removed)}}) +
         "\n";
  // The leftover section appears only when something stayed. Its count is leftovers.total(), and
  // one indented "item: reason" line follows per item.
  if (!result.leftovers.empty()) {
    out += fill(loc.tr("cli_stayed"), {{"count", std::to_string(result.leftovers.total())}}) + "\n";
    for (const Leftover& leftover : result.leftovers.items()) {
      out += "  " + leftover.item + ": " + leftover.reason + "\n";
    }
  }
  return out;
}

std::string run_report_json(const UnattendedRequest& request, const UnattendedResult& result) {
  json stages = json::array();
  for (const StageReport& stage : result.stages) {
    // Stage states and outcomes appear as names, not numbers.
    stages.push_back({{"name", stage.name}, {"outcome", stage_state_name(stage.state)}});
  }
  json leftovers = json::array();
  for (const Leftover& leftover : result.leftovers.items()) {
    leftovers.push_back({{"item", leftover.item},
                         {"reason", leftover.reason},
                         {"unknown_contents", leftover.unknown_contents}});
  }
  json object = {
      {"dry_run", false},
      {"install_path", request.install_path},
      {"remove_settings", request.remove_settings},
      {"outcome", outcome_name(result.outcome)},
      {"exit_code", static_cast<int>(exit_code_for(result.outcome))},
      {"message", result.message},
      {"stages", std::move(stages)},
      {"files_found", result.counts.files_found},
      {"files_removed", result.counts.files_removed},
      {"folders_removed", result.counts.folders_removed},
      {"leftovers", std::move(leftovers)},
      {"leftovers_total", result.leftovers.total()},
      {"self_delete", self_delete_name(result.self_delete)},
  };
  return dumped(object);
}

ExitCode dry_run_exit_code(const DryRunReport& report) {
  // Refusal is tested first, so a refused path reports 4 even when the folder was also unreadable.
  if (report.refusal) return EXIT_UNSAFE_PATH;
  if (report.unreadable) return EXIT_FAILED;
  return EXIT_REMOVED;
}

std::string dry_run_text(const DryRunReport& report, const Localization& loc) {
  // A refused plan is a single line; none of the other sections are printed.
  if (report.refusal) return fill(loc.tr("cli_dry_refused"), {{"e", *report.refusal}}) + "\n";
  std::string out = loc.tr("cli_dry_title") + "\n";
  answer_lines(out, loc.tr("cli_dry_processes"), report.processes, loc,
               [](std::uint32_t id) { return "pid " + std::to_string(id); });
  list_lines(out, loc.tr("cli_dry_shortcuts"), report.shortcuts, loc);
  answer_lines(out, loc.tr("cli_dry_registry"), report.registry_keys, loc,
               [](const std::string& key) { return key; });
  const std::string path = report.install_path;
  // Unreadable takes precedence over missing. The counts, spared files and links are printed only
  // for a folder that exists and could be read.
  if (report.unreadable) {
    out += fill(loc.tr("cli_dry_unreadable"), {{"e", *report.unreadable}}) + "\n";
  } else if (!report.install_folder_exists) {
    out += fill(loc.tr("cli_dry_missing"), {{"path", path}}) + "\n";
  } else {
    out += fill(loc.tr("cli_dry_folder"), {{"path", path},
                                           {"files", std::to_string(report.files)},
                                           {"folders", std::to_string(report.folders)},
                                           {"bytes", std::to_string(report.bytes)}}) +
           "\n";
    list_lines(out, fill(loc.tr("cli_dry_spared"), {{"name", report.spared_name}}),
               report.spared_files, loc);
    list_lines(out, loc.tr("cli_dry_links"), report.links, loc);
  }
  // Settings folders are listed only when their removal was asked for.
  if (report.remove_settings)
    list_lines(out, loc.tr("cli_dry_settings"), report.settings_folders, loc);
  // The text shows only each match's path; its kind appears in the JSON alone.
  answer_lines(out, loc.tr("cli_dry_temp"), report.temp_files, loc,
               [](const finishing::CleanupMatch& match) { return match.path; });
  return out;
}

std::string dry_run_json(const DryRunReport& report) {
  json object = {
      {"dry_run", true},
      {"install_path", report.install_path},
      {"remove_settings", report.remove_settings},
      {"exit_code", static_cast<int>(dry_run_exit_code(report))},
      {"refused", report.refusal ? json(*report.refusal) : json(nullptr)},
  };
  // A refused report stops at these five keys, with no other fields.
  if (report.refusal) return dumped(object);
  put_answer(object, "processes", report.processes,
             report.processes.value ? json(*report.processes.value) : json());
  object["shortcuts"] = report.shortcuts;
  put_answer(object, "registry_keys", report.registry_keys,
             report.registry_keys.value ? json(*report.registry_keys.value) : json());
  // Written even when the folder does not exist, with its counts as the report holds them.
  object["install_folder"] = {
      {"exists", report.install_folder_exists},
      {"files", report.files},
      {"folders", report.folders},
      {"bytes", report.bytes},
      {"spared_name", report.spared_name},
      {"spared", report.spared_files},
      {"links", report.links},
      {"unreadable", report.unreadable ? json(*report.unreadable) : json(nullptr)},
  };
  object["settings_folders"] = report.settings_folders;
  // When the temp-file answer is unknown the array stays empty, and put_answer then writes null in
  // its place.
  json temp_files = json::array();
  if (report.temp_files.value) {
    for (const finishing::CleanupMatch& match : *report.temp_files.value) {
      temp_files.push_back({{"path", match.path}, {"kind", match.kind}});
    }
  }
  put_answer(object, "temp_files", report.temp_files, std::move(temp_files));
  return dumped(object);
}

}  // namespace larkvane
