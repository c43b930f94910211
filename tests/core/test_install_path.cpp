/*
 * Checks how the install path is chosen, rule by rule. A packaged build uses the executable's
 * folder. Otherwise the HKCU uninstall key's "InstallLocation" is taken verbatim when it is text,
 * and a value of another type, a missing key or value, or refused access all give
 * LOCALAPPDATA\Programs\Larkvane. The file also checks the process set-up calls and the conversion
 * of a path to Windows form.
 */
#include <gtest/gtest.h>

#include "installer/install_path.h"
#include "installer/process_settings.h"
#include "support/fake_platform.h"
#include "support/sandbox.h"

using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::ScopedFake;

TEST(InstallPath, RulesInOrder) {
  struct Case {
    const char* name;
    bool packaged;
    std::optional<RegistryValue> location;  // HKCU "InstallLocation"
    bool refused;
    std::string expected;
  };
  // Built with platform::join from the LOCALAPPDATA value each case sets, so the separators match
  // the host platform.
  const std::string fallback = platform::join(platform::join("LocalData", "Programs"), "Larkvane");
  const RegistryValue text{RegistryValue::Type::text, 0, "D:\\Apps\\%VAR%\\Larkvane"};
  const RegistryValue number{RegistryValue::Type::number, 42, ""};
  // "%VAR%" stays in the expected text, so no environment expansion is applied. "/opt/larkvane" is
  // the executable folder the fake reports.
  const Case cases[] = {
      {"packaged: the executable's folder, even with a registered one", true, text, false,
       "/opt/larkvane"},
      {"registered text, taken as stored", false, text, false, "D:\\Apps\\%VAR%\\Larkvane"},
      {"registered number: the default", false, number, false, fallback},
      {"no key: the default", false, std::nullopt, false, fallback},
      {"refused access: the default", false, text, true, fallback},
  };
  for (const Case& c : cases) {
    ScopedFake scope;
    testing_support::ScopedEnv env;
    env.set("LOCALAPPDATA", "LocalData");
    scope.fake.packaged = c.packaged;
    if (c.location) {
      scope.fake.set_registry_value(RegistryRoot::current_user, larkvane::uninstall_key(),
                                    "InstallLocation", *c.location);
    }
    // The value is present, yet refused access to the key still gives the default.
    if (c.refused)
      scope.fake.refused_keys.push_back({RegistryRoot::current_user, larkvane::uninstall_key()});
    EXPECT_EQ(larkvane::detect_install_path(), c.expected) << c.name;
  }
}

TEST(InstallPath, MissingValueInAnExistingKeyGivesTheDefault) {
  ScopedFake scope;
  testing_support::ScopedEnv env;
  env.set("LOCALAPPDATA", "L");
  scope.fake.set_registry_value(RegistryRoot::current_user, larkvane::uninstall_key(), "Other",
                                {RegistryValue::Type::text, 0, "x"});
  EXPECT_EQ(larkvane::detect_install_path(),
            platform::join(platform::join("L", "Programs"), "Larkvane"));
  EXPECT_EQ(larkvane::uninstall_key(),
            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane");
}

TEST(ProcessSettings, IdentityIsSetEvenWhenTheDpiCallFails) {
  for (bool dpi_fails : {false, true}) {
    ScopedFake scope;
    scope.fake.dpi_fails = dpi_fails;
    larkvane::prepare_process();
    // In both iterations the DPI call is made once, with argument 2, and the application identity
    // is set even when that call fails.
    EXPECT_EQ(scope.fake.dpi_calls, std::vector<std::int32_t>{2});
    EXPECT_EQ(scope.fake.app_id_calls, std::vector<std::string>{"Larkvane.Uninstaller"});
  }
}

TEST(InstallPath, HeldInWindowsFormOnWindowsAndAsGivenElsewhere) {
  struct Case {
    std::string given;
    std::string on_windows;
  };
  const Case cases[] = {
      {"C:/Users/Иван/AppData/Local/Programs/Larkvane/",
       "C:\\Users\\Иван\\AppData\\Local\\Programs\\Larkvane"},
      {"C:\\Program Files\\Larkvane\\\\", "C:\\Program Files\\Larkvane"},
      {"//server/share/Larkvane/", "\\\\server\\share\\Larkvane"},
      {"D:/", "D:\\"},
      // Letter case, blanks, "%" and dots stay as they are; no link is resolved.
      {"c:\\LARKVANE 100%\\..\\x.", "c:\\LARKVANE 100%\\..\\x."},
  };
  for (const Case& c : cases) {
    // Off Windows, windows_form returns its input unchanged.
    const std::string expected = platform::SEPARATOR == '\\' ? c.on_windows : c.given;
    EXPECT_EQ(larkvane::windows_form(c.given), expected) << c.given;
  }
}
