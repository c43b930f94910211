// Product name, version and build facts shared by the product's programs, and the record that
// goes into an executable's version information.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace utils {

inline constexpr std::string_view APP_NAME = "Larkvane";
inline constexpr std::string_view APP_VERSION = "0.9.8";
inline constexpr int BUILD_NUMBER = 7;
inline constexpr std::string_view BUILD_DATE = "2026-02-28";

inline constexpr std::string_view UTILS_VERSION = "1.0.0";

// A metadata value: text, or the integer of `build_number`.
using MetadataValue = std::variant<std::string, int>;

// The record in its fixed key order; built once, on first use (the program touches it at load).
const std::vector<std::pair<std::string, MetadataValue>>& APP_METADATA();

// The value under `key`; empty text for a key the record does not hold. Never throws.
MetadataValue get_metadata(std::string_view key);

// `get_metadata` for keys whose value is text; the decimal digits for `build_number`.
std::string get_metadata_text(std::string_view key);

struct UtilsConfig {
  std::string_view log_level;
  std::string_view log_format;
  std::string_view config_encoding;
  std::string_view temp_dir_prefix;
};

inline constexpr UtilsConfig UTILS_CONFIG{
    "INFO", "%(asctime)s - %(name)s - %(levelname)s - %(message)s", "utf-8", "larkvane_temp_"};

// The copyright line for a given year of load; split out so the year rule can be checked.
std::string copyright_for_year(int year);

}  // namespace utils
