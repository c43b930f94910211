/*
 * Tests the theme and backdrop code against FakeServices, which ScopedFake installs per case, with
 * LogCapture collecting what is logged. WindowsTheme reads AppsUseLightTheme for the theme and
 * CurrentBuildNumber for the build; parse_build_number turns the build text into a strict decimal
 * number or 0, and 22000 or above counts as Windows 11. MicaEffect::apply first sends DWM
 * attribute 20 with the theme. Then it sends attribute 38 set to 2, or on older builds hands one
 * composition record with its accent policy to SetWindowCompositionAttribute. The fake keeps every
 * call for the tests to read back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "installer/windows_theme.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"

using larkvane::ACCENT_POLICY;
using larkvane::MicaEffect;
using larkvane::WINDOWCOMPOSITIONATTRIBDATA;
using larkvane::WindowsTheme;
using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::FakeServices;
using testing_support::LogCapture;
using testing_support::ScopedFake;

namespace {

// Key under current_user whose AppsUseLightTheme value picks the theme.
const char* const PERSONALIZE = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// Key under local_machine whose CurrentBuildNumber value gives the build.
const char* const CURRENT_VERSION = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The tests only compare this value with the handle each recorded DWM call carries.
constexpr std::uintptr_t HWND = 0x5a5a10;

RegistryValue number(std::uint32_t n) { return {RegistryValue::Type::number, n, {}}; }
RegistryValue text(const std::string& t) { return {RegistryValue::Type::text, 0, t}; }

// Stores the build as a text value, the form parse_build_number reads.
void set_build(FakeServices& fake, const std::string& build) {
  fake.set_registry_value(RegistryRoot::local_machine, CURRENT_VERSION, "CurrentBuildNumber",
                          text(build));
}

// The composition record and its accent policy as the fake saw them at the call.
struct SeenComposition {
  WINDOWCOMPOSITIONATTRIBDATA data;
  ACCENT_POLICY accent;
};

// Splits the bytes the fake copied at the call into the record and the accent policy that follows
// it. The size check flags a differing layout, and memcpy reads both out of the byte buffer
// whatever its alignment.
SeenComposition decode(const std::vector<unsigned char>& bytes) {
  EXPECT_EQ(bytes.size(), sizeof(WINDOWCOMPOSITIONATTRIBDATA) + sizeof(ACCENT_POLICY));
  SeenComposition seen{};
  std::memcpy(&seen.data, bytes.data(), sizeof seen.data);
  std::memcpy(&seen.accent, bytes.data() + sizeof seen.data, sizeof seen.accent);
  return seen;
}

}  // namespace

// Only a number 0 gives dark; any other number, text "0" and a binary value give light, while a
// missing value, missing key or refused key fall back to dark. No case logs anything.
TEST(WindowsTheme, AppsUseLightThemeDecidesTheTheme) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> value;  // nullopt: no value
    bool key_exists;
    bool refused;
    bool dark;
  };
  const Case cases[] = {
      {"number 0", number(0), true, false, true},
      {"number 1", number(1), true, false, false},
      {"number 2", number(2), true, false, false},
      {"number 0xffffffff", number(0xffffffffu), true, false, false},
      {"text \"0\"", text("0"), true, false, false},
      {"binary value", RegistryValue{}, true, false, false},
      {"value missing", std::nullopt, true, false, true},
      {"key missing", std::nullopt, false, false, true},
      {"access refused", number(1), true, true, true},
  };
  for (const auto& c : cases) {
    ScopedFake scope;
    LogCapture log;
    if (c.key_exists) {
      // operator[] creates the key even when no value is stored, so "value missing" has the key
      // and "key missing" has none.
      auto& values = scope.fake.registry[{RegistryRoot::current_user, PERSONALIZE}];
      if (c.value) values["AppsUseLightTheme"] = *c.value;
    }
    // The stored 1 would mean light, so a dark answer shows the refusal kept it from being read.
    if (c.refused) scope.fake.refused_keys.push_back({RegistryRoot::current_user, PERSONALIZE});
    EXPECT_EQ(WindowsTheme::is_dark_mode(), c.dark) << c.name;
    EXPECT_TRUE(log.records().empty()) << c.name;
  }
}

// With no registry at all, both reads take their defaults: dark and build 0.
TEST(WindowsTheme, NoRegistryAtAllIsDark) {
  ScopedFake scope;
  scope.fake.registry_present = false;
  EXPECT_TRUE(WindowsTheme::is_dark_mode());
  EXPECT_EQ(WindowsTheme::get_windows_build(), 0);
}

// Only plain ASCII digits up to 2147483647 pass, leading zeros included: "022631" gives 22631.
// "2147483648" exceeds an int and gives 0, as do signs, spaces, a dot, hex, separators, digits of
// another script and the six-character view whose NUL would cut a C string to "22".
TEST(WindowsTheme, BuildNumberTextIsADecimalWholeNumberOrZero) {
  struct Case {
    std::string_view text;
    int build;
  };
  const Case cases[] = {
      {"22000", 22000},
      {"21999", 21999},
      {"7601", 7601},
      {"0", 0},
      {"022631", 22631},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"", 0},
      {" 22000", 0},
      {"22000 ", 0},
      {"+22000", 0},
      {"-22000", 0},
      {"22000.1", 0},
      {"0x55F0", 0},
      {"22_000", 0},
      {"abc", 0},
      {"٢٢٠٠٠", 0},
      {std::string_view("22\0"
                        "000",
                        6),
       0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(larkvane::parse_build_number(c.text), c.build) << '"' << c.text << '"';
  }
}

// A text value goes through parse_build_number, so "22000a" gives 0, and a number value is taken
// as it is. A missing or refused value gives 0, which is below 22000.
TEST(WindowsTheme, Windows11StartsAtBuild22000) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> value;
    bool refused;
    int build;
    bool windows_11;
  };
  const Case cases[] = {
      {"22000", text("22000"), false, 22000, true},
      {"22631", text("22631"), false, 22631, true},
      {"21999", text("21999"), false, 21999, false},
      {"not decimal", text("22000a"), false, 0, false},
      {"stored as a number", number(22621), false, 22621, true},
      {"missing", std::nullopt, false, 0, false},
      {"refused", text("22000"), true, 0, false},
  };
  for (const auto& c : cases) {
    ScopedFake scope;
    if (c.value) {
      scope.fake.set_registry_value(RegistryRoot::local_machine, CURRENT_VERSION,
                                    "CurrentBuildNumber", *c.value);
    }
    if (c.refused) {
      scope.fake.refused_keys.push_back({RegistryRoot::local_machine, CURRENT_VERSION});
    }
    EXPECT_EQ(WindowsTheme::get_windows_build(), c.build) << c.name;
    EXPECT_EQ(WindowsTheme::is_windows_11(), c.windows_11) << c.name;
  }
}

// Every apply returns true here. The first DWM call is attribute 20 with 1 for dark and 0 for
// light. A build of 22000 or more adds attribute 38 set to 2 with no composition record, while an
// older, missing or non-decimal build sends one composition record instead.
TEST(MicaEffect, DarkModeAttributeFirstThenMicaOrAcrylicByBuild) {
  struct Case {
    const char* name;
    std::optional<std::string> build;
    bool dark;
    bool mica;
  };
  const Case cases[] = {
      {"22000 dark", "22000", true, true},    {"22000 light", "22000", false, true},
      {"21999 dark", "21999", true, false},   {"21999 light", "21999", false, false},
      {"missing", std::nullopt, true, false}, {"not decimal", "22000 (beta)", false, false},
  };
  for (const auto& c : cases) {
    ScopedFake scope;
    LogCapture log;
    if (c.build) set_build(scope.fake, *c.build);
    EXPECT_TRUE(MicaEffect::apply(HWND, c.dark)) << c.name;

    const auto& calls = scope.fake.dwm_calls;
    ASSERT_EQ(calls.size(), c.mica ? 2u : 1u) << c.name;
    EXPECT_EQ(calls[0].hwnd, HWND);
    EXPECT_EQ(calls[0].attribute, 20u);
    EXPECT_EQ(calls[0].value, c.dark ? 1 : 0) << c.name;
    if (c.mica) {
      EXPECT_EQ(calls[1].hwnd, HWND);
      EXPECT_EQ(calls[1].attribute, 38u);
      EXPECT_EQ(calls[1].value, 2);
      EXPECT_TRUE(scope.fake.composition_records.empty()) << c.name;
    } else {
      EXPECT_EQ(scope.fake.composition_records.size(), 1u) << c.name;
    }
    EXPECT_TRUE(log.records().empty()) << c.name;
  }
}

// Build 19045 takes the composition path. SizeOfData 16 matches sizeof(ACCENT_POLICY), and the
// tints are 0xD9282828 = 3643287592 for dark and 0xD9F0F0F0 = 3656446192 for light.
TEST(MicaEffect, AcrylicRecordCarriesTheThemesTint) {
  for (const bool dark : {true, false}) {
    ScopedFake scope;
    set_build(scope.fake, "19045");
    ASSERT_TRUE(MicaEffect::apply(HWND, dark));
    ASSERT_EQ(scope.fake.composition_records.size(), 1u);
    const auto seen = decode(scope.fake.composition_records[0]);
    EXPECT_EQ(seen.data.Attribute, 19);
    EXPECT_EQ(seen.data.SizeOfData, 16u);
    EXPECT_EQ(seen.accent.AccentState, 3);
    EXPECT_EQ(seen.accent.AccentFlags, 0);
    EXPECT_EQ(seen.accent.GradientColor, dark ? 3643287592u : 3656446192u);
    EXPECT_EQ(seen.accent.AnimationId, 0);
  }
}

TEST(MicaEffect, GradientColoursAreAlphaThenBlueGreenRed) {
  // Alpha 217 over a grey of 40 (dark) or 240 (light) in each of blue, green and red.
  EXPECT_EQ(larkvane::ACRYLIC_GRADIENT_DARK, (217u << 24) | (40u << 16) | (40u << 8) | 40u);
  EXPECT_EQ(larkvane::ACRYLIC_GRADIENT_LIGHT, (217u << 24) | (240u << 16) | (240u << 8) | 240u);
}

// On 64-bit the record is 24 bytes, with Data at offset 8 and SizeOfData at 16; with other pointer
// sizes only the accent policy's 16 bytes are checked.
TEST(MicaEffect, RecordsHaveTheLayoutUser32Reads) {
  EXPECT_EQ(sizeof(ACCENT_POLICY), 16u);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(sizeof(WINDOWCOMPOSITIONATTRIBDATA), 24u);
    EXPECT_EQ(offsetof(WINDOWCOMPOSITIONATTRIBDATA, Data), 8u);
    EXPECT_EQ(offsetof(WINDOWCOMPOSITIONATTRIBDATA, SizeOfData), 16u);
  }
}

// The attribute 38 call succeeds only on 0, so 1 fails just as -2147024809 (0x80070057 read as
// signed) does. The composition call fails only on 0, so -7 succeeds. A missing entry point logs
// one DEBUG line after the attribute 20 call, and a missing dwmapi.dll logs one WARNING with no
// call made on either path.
TEST(MicaEffect, OutcomesAndTheirRecords) {
  struct Case {
    const char* name;
    std::string build;
    bool dwm_present;
    std::int32_t backdrop_result;
    bool composition_present;
    std::int32_t composition_result;
    bool expected;
    std::vector<std::string> log;
    std::size_t dwm_calls;
    std::size_t composition_calls;
  };
  const Case cases[] = {
      {"mica refused by its code", "22000", true, -2147024809, true, 1, false, {}, 2, 0},
      {"mica code 1 is no success", "22631", true, 1, true, 1, false, {}, 2, 0},
      {"composition answers zero", "21999", true, 0, true, 0, false, {}, 1, 1},
      {"composition answers another truth", "21999", true, 0, true, -7, true, {}, 1, 1},
      {"no composition entry point",
       "21999",
       true,
       0,
       false,
       1,
       false,
       {"DEBUG Acrylic эффект для Windows 10 недоступен: user32.dll has no entry point "
        "SetWindowCompositionAttribute"},
       1,
       0},
      {"no desktop window manager, Windows 11",
       "22000",
       false,
       0,
       true,
       1,
       false,
       {"WARNING Не удалось применить эффект прозрачности: dwmapi.dll cannot be loaded"},
       0,
       0},
      {"no desktop window manager, older build",
       "19045",
       false,
       0,
       true,
       1,
       false,
       {"WARNING Не удалось применить эффект прозрачности: dwmapi.dll cannot be loaded"},
       0,
       0},
  };
  for (const auto& c : cases) {
    ScopedFake scope;
    LogCapture log;
    set_build(scope.fake, c.build);
    scope.fake.dwm_present = c.dwm_present;
    // Only attribute 38 gets the case's result and attribute 20 answers 0, so the dark-mode call
    // never decides these cases; c stays alive for the whole iteration, so capturing it by
    // reference holds.
    scope.fake.dwm_result = [&c](const FakeServices::DwmCall& call) {
      return call.attribute == 38 ? c.backdrop_result : 0;
    };
    scope.fake.composition_present = c.composition_present;
    scope.fake.composition_result = c.composition_result;
    EXPECT_EQ(MicaEffect::apply(HWND, true), c.expected) << c.name;
    EXPECT_EQ(log.lines(), c.log) << c.name;
    EXPECT_EQ(scope.fake.dwm_calls.size(), c.dwm_calls) << c.name;
    EXPECT_EQ(scope.fake.composition_records.size(), c.composition_calls) << c.name;
  }
}

// A failing attribute 20 still lets apply return true with no log line, on both the Mica and the
// composition path.
TEST(MicaEffect, DarkModeAttributeErrorCodeDoesNotStopTheBackdrop) {
  for (const char* build : {"22000", "21999"}) {
    ScopedFake scope;
    LogCapture log;
    set_build(scope.fake, build);
    scope.fake.dwm_result = [](const FakeServices::DwmCall& call) {
      return call.attribute == 20 ? std::int32_t(0x80070057) : 0;
    };
    EXPECT_TRUE(MicaEffect::apply(HWND, false)) << build;
    EXPECT_TRUE(log.records().empty()) << build;
  }
}

// Called directly, the composition path makes no DWM call; without the entry point it returns
// false and logs just the DEBUG line.
TEST(MicaEffect, AcrylicAloneLogsOnlyItsDebugRecord) {
  ScopedFake scope;
  LogCapture log;
  scope.fake.composition_present = false;
  EXPECT_FALSE(MicaEffect::_apply_acrylic_win10(HWND, false));
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "DEBUG Acrylic эффект для Windows 10 недоступен: user32.dll has no "
                             "entry point SetWindowCompositionAttribute"});
  EXPECT_TRUE(scope.fake.dwm_calls.empty());
}

// Leaving out the theme argument means dark: attribute 20 gets 1 and, since 10240 is below 22000,
// the record carries the dark tint 0xD9282828.
TEST(MicaEffect, DefaultsToTheDarkTheme) {
  ScopedFake scope;
  set_build(scope.fake, "10240");
  EXPECT_TRUE(MicaEffect::apply(HWND));
  ASSERT_EQ(scope.fake.dwm_calls.size(), 1u);
  EXPECT_EQ(scope.fake.dwm_calls[0].value, 1);
  EXPECT_EQ(decode(scope.fake.composition_records.at(0)).accent.GradientColor, 0xD9282828u);
}

// The first apply at 19045 makes one DWM call and one record, and the second at 22000 makes two
// DWM calls, so indexes 1 and 2 hold attributes 20 and 38; reusing the first build would have sent
// a second record.
TEST(MicaEffect, EachApplicationReadsTheBuildAnew) {
  ScopedFake scope;
  set_build(scope.fake, "19045");
  EXPECT_TRUE(MicaEffect::apply(HWND, true));
  set_build(scope.fake, "22000");
  EXPECT_TRUE(MicaEffect::apply(HWND, true));
  ASSERT_EQ(scope.fake.dwm_calls.size(), 3u);
  EXPECT_EQ(scope.fake.dwm_calls[1].attribute, 20u);
  EXPECT_EQ(scope.fake.dwm_calls[2].attribute, 38u);
  EXPECT_EQ(scope.fake.composition_records.size(), 1u);
}

TEST(MicaEffect, WithoutWindowsNothingIsAppliedAndOneWarningSaysWhy) {
  // The services of a system without Windows, as the Linux build runs them.
  if (platform::native_services().windows_present()) GTEST_SKIP() << "Windows is present";
  // No ScopedFake here, so apply and the theme reads reach the native services. Apply returns
  // false with a single warning, and the reads fall back to dark and build 0.
  LogCapture log;
  EXPECT_FALSE(MicaEffect::apply(HWND, true));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, logging::Level::warning);
  EXPECT_TRUE(log.records()[0].message.starts_with("Не удалось применить эффект прозрачности: "));
  EXPECT_TRUE(WindowsTheme::is_dark_mode());
  EXPECT_EQ(WindowsTheme::get_windows_build(), 0);
}
