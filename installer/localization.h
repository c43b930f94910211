// The texts the user sees, in Russian and English; the language is chosen once from the user's
// default locale.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkvane {

using TextTable = std::vector<std::pair<std::string, std::string>>;

// Language code to its table, keys in the same order in both.
const std::map<std::string, TextTable>& TEXTS();

// "ru" when the locale name begins with the two lower-case letters "ru", else "en".
std::string language_for_locale(const std::optional<std::string>& locale_name);

class Localization {
 public:
  // Asks the platform for the user's default locale; every failure gives English.
  Localization();
  // A fixed language (tests, and a worker that must speak as its window does).
  explicit Localization(std::string lang);

  // The key's text; the key itself when the table lacks it. Never throws.
  std::string tr(std::string_view key) const;
  const std::string& lang() const { return lang_; }

 private:
  static std::string _detect_language();
  std::string lang_;
};

}  // namespace larkvane
