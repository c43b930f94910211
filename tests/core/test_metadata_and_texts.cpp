#include <gtest/gtest.h>

#include "installer/localization.h"
#include "support/fake_platform.h"
#include "utils/app_metadata.h"

using larkvane::Localization;
using testing_support::ScopedFake;

TEST(Metadata, LookupsGiveTheRecordsValues) {
  EXPECT_EQ(utils::get_metadata("full_version"), utils::MetadataValue(std::string("0.9.8.7")));
  EXPECT_EQ(utils::get_metadata("build_number"), utils::MetadataValue(7));
  EXPECT_EQ(utils::get_metadata("original_filename"),
            utils::MetadataValue(std::string("Larkvane.exe")));
  // An unknown key gives an empty string value, not an error.
  EXPECT_EQ(utils::get_metadata("no_such_key"), utils::MetadataValue(std::string()));
  const auto& record = utils::APP_METADATA();
  ASSERT_EQ(record.size(), 12u);
  EXPECT_EQ(record.front().first, "app_name");
  EXPECT_EQ(record.back().first, "product_name");
  EXPECT_EQ(utils::get_metadata_text("file_description")
                .rfind("Larkvane \u2014 Студия синтеза речи (", 0),
            0u);
}

TEST(Metadata, CopyrightEndsWithTheYearRangeOfItsLoad) {
  EXPECT_TRUE(utils::copyright_for_year(2031).ends_with("2024-2031"));
  const std::string copyright = utils::get_metadata_text("copyright");
  EXPECT_EQ(copyright,
            utils::copyright_for_year(std::stoi(copyright.substr(copyright.size() - 4))));
}

TEST(Localization, LanguageFollowsTheFirstTwoLettersOfTheLocale) {
  struct Case {
    std::optional<std::string> locale;
    const char* lang;
  };
  const Case cases[] = {
      {"ru_RU", "ru"}, {"ru-KZ", "ru"}, {"ru_UA.UTF-8", "ru"}, {"rue", "ru"}, {"RU_ru", "en"},
      {"uk_UA", "en"}, {"be_BY", "en"}, {"en_US", "en"},       {"", "en"},    {std::nullopt, "en"}};
  for (const auto& c : cases) {
    EXPECT_EQ(larkvane::language_for_locale(c.locale), c.lang) << c.locale.value_or("<none>");
  }
}

TEST(Localization, DetectsThroughThePlatformAndFallsBackToEnglish) {
  ScopedFake scope;
  scope.fake.locale = "ru_RU";
  EXPECT_EQ(Localization().tr("btn_cancel"), "Отмена");
  // With the locale query failing, Localization() uses English.
  scope.fake.locale = std::nullopt;  // the query fails
  EXPECT_EQ(Localization().tr("btn_cancel"), "Cancel");
}

TEST(Localization, TablesHoldTheSameKeysInTheSameOrder) {
  const auto& texts = larkvane::TEXTS();
  ASSERT_EQ(texts.size(), 2u);
  const auto& ru = texts.at("ru");
  const auto& en = texts.at("en");
  ASSERT_EQ(ru.size(), en.size());
  // Keys are compared position by position, so both tables need the same order, not just the same
  // set.
  for (std::size_t i = 0; i < ru.size(); ++i) EXPECT_EQ(ru[i].first, en[i].first);
  EXPECT_EQ(ru.front().first, "window_title");
  EXPECT_EQ(ru[25].first, "author_credit");
}

TEST(Localization, TextsAsTheUserSeesThem) {
  const Localization en("en"), ru("ru"), other("de");
  EXPECT_EQ(en.tr("welcome_desc"),
            "This wizard will remove Larkvane from your system.\n\nThe following will be removed:");
  EXPECT_EQ(ru.tr("confirm_text"),
            "Вы уверены, что хотите удалить Larkvane?\n\nЭто действие нельзя отменить!");
  EXPECT_EQ(en.tr("progress_complete"), "Uninstallation complete!");
  EXPECT_EQ(en.tr("complete_title"), "Uninstallation Complete");
  EXPECT_EQ(ru.tr("progress_complete"), "Удаление завершено!");
  EXPECT_EQ(ru.tr("complete_title"), "Удаление завершено");
  EXPECT_EQ(ru.tr("item_files"), "\u2022 Файлы программы");
  // A language without a table uses English, and an unknown key comes back unchanged.
  EXPECT_EQ(other.tr("btn_close"), "Close");  // no table for the language: English
  EXPECT_EQ(en.tr("no_such_key"), "no_such_key");
  EXPECT_EQ(ru.tr("Ключ?"), "Ключ?");
}
