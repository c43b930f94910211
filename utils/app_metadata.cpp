#include "utils/app_metadata.h"

#include <ctime>

namespace utils {
namespace {

// The build reads these two lines into the executables' version information as well, so they stay
// single plain literals: the maker's name, and its copyright line with "{company}" and "{year}"
// to fill in.
constexpr std::string_view COMPANY_NAME = "Larkvane Speech Tools";
constexpr std::string_view COPYRIGHT_LINE = "Copyright © {company}, 2024-{year}";
constexpr std::string_view ENGINE_NAMES = "(Neural Voice Engine + Phoneme Aligner)";

// Uses localtime_s on Windows and localtime_r elsewhere; tm_year counts from 1900, hence the
// addition.
int current_local_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local.tm_year + 1900;
}

std::vector<std::pair<std::string, MetadataValue>> build_metadata() {
  const std::string name(APP_NAME);
  const std::string version(APP_VERSION);
  return {
      {"app_name", name},
      {"internal_name", name},
      {"file_description", name + " \u2014 Студия синтеза речи " + std::string(ENGINE_NAMES)},
      {"version", version},
      {"file_version", version},
      {"full_version", version + "." + std::to_string(BUILD_NUMBER)},
      {"build_number", BUILD_NUMBER},
      {"build_date", std::string(BUILD_DATE)},
      {"company_name", std::string(COMPANY_NAME)},
      {"copyright", copyright_for_year(current_local_year())},
      {"original_filename", name + ".exe"},
      {"product_name", name},
  };
}

}  // namespace

std::string copyright_for_year(int year) {
  std::string line(COPYRIGHT_LINE);
  const auto fill = [&line](std::string_view field, std::string_view value) {
    line.replace(line.find(field), field.size(), value);
  };
  fill("{company}", COMPANY_NAME);
  fill("{year}", std::to_string(year));
  return line;
}

const std::vector<std::pair<std::string, MetadataValue>>& APP_METADATA() {
  static const auto record = build_metadata();
  return record;
}

MetadataValue get_metadata(std::string_view key) {
  for (const auto& [name, value] : APP_METADATA()) {
    if (name == key) return value;
  }
  // A key the record does not hold yields empty text.
  return std::string();
}

std::string get_metadata_text(std::string_view key) {
  const MetadataValue value = get_metadata(key);
  if (const auto* number = std::get_if<int>(&value)) return std::to_string(*number);
  // The variant holds only a string or an int, so once the int case has returned, std::get cannot
  // throw.
  return std::get<std::string>(value);
}

}  // namespace utils
