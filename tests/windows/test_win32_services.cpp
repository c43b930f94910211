// The Win32 services against Wine's real registry, shell, DWM and process settings. Each registry
// test owns a fresh scratch key under HKCU, deleted with everything in it afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "installer/localization.h"
#include "installer/windows_platform.h"
#include "windows/win32_test_support.h"

using platform::RegistryDeleteOutcome;
using platform::RegistryRoot;
using platform::RegistryValue;
using win32_test::wide;

namespace {

// TearDown tries to delete this parent after every test; RegDeleteKeyW succeeds only once no
// scratch key is left under it.
constexpr const char* SCRATCH_PARENT = "Software\\LarkvaneTests";

class ScratchKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id, tick count and a per-process counter are joined, so parallel processes and
    // back-to-back tests in one process each get a distinct key.
    static std::atomic<int> counter{0};
    path_ = std::string(SCRATCH_PARENT) + "\\run-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
    // If creation fails, the ASSERT ends the test with key_ still null, and TearDown then skips
    // RegCloseKey.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(path_).c_str());
    // A second delete of the key itself follows the tree call; an error on an already-gone key is
    // ignored.
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(path_).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(SCRATCH_PARENT).c_str());  // only once it is empty
  }

  // A failed ASSERT_EQ in a void helper returns only from the helper; the calling test keeps
  // running.
  void set_value(const std::string& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(
        RegSetValueExW(key_, wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
        ERROR_SUCCESS);
  }
  // The size is in bytes: characters times sizeof(wchar_t), plus one character when with_nul is
  // true; L"7601" without the terminator is 4 × 2 = 8 bytes, and 10 with it.
  void set_text(const std::string& name, DWORD type, const std::wstring& text, bool with_nul) {
    set_value(name, type, text.c_str(),
              static_cast<DWORD>((text.size() + (with_nul ? 1 : 0)) * sizeof(wchar_t)));
  }
  // relative may span levels, such as "Parent\\Child"; RegCreateKeyExW creates every missing level
  // on the way.
  void make_subkey(const std::string& relative) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(path_ + "\\" + relative).c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  // Any failure to open, not only a missing key, counts as absent.
  bool key_exists(const std::string& path) {
    HKEY opened = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, wide(path).c_str(), 0, KEY_READ, &opened);
    if (status == ERROR_SUCCESS) RegCloseKey(opened);
    return status == ERROR_SUCCESS;
  }

  std::string path_;
  HKEY key_ = nullptr;
};

TEST_F(ScratchKey, ReadsEachValueTypeAsTheCallersNeedIt) {
  // The top bit is set, so registry_read must return the DWORD unchanged as an unsigned 32-bit
  // value.
  const DWORD number = 0xFEDC1234;
  set_value("AppsUseLightTheme", REG_DWORD, &number, sizeof number);
  set_text("InstallLocation", REG_SZ, L"C:\\Программы\\Larkvane Studio", true);
  // REG_EXPAND_SZ is expected back as text with "%LOCALAPPDATA%" left unexpanded.
  set_text("Expandable", REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Programs\\Larkvane", true);
  // Stored without a terminating NUL, yet the reader must return exactly "7601".
  set_text("NoTerminator", REG_SZ, L"7601", false);
  // The empty name addresses the key's default value.
  set_text("", REG_SZ, L"default value", true);
  const unsigned char bytes[] = {1, 2, 3, 4};
  set_value("Binary", REG_BINARY, bytes, sizeof bytes);
  // The four characters hold both embedded NULs, and with_nul adds a fifth, giving the double-NUL
  // ending of a multi-string: 5 characters, 10 bytes.
  set_text("Multi", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4), true);

  struct Case {
    const char* name;
    RegistryValue::Type type;
    std::uint32_t number;
    std::string text;
  };
  // number stays 0 for text values, and binary and multi-string values come back as other with
  // neither a number nor text.
  const Case cases[] = {
      {"AppsUseLightTheme", RegistryValue::Type::number, 0xFEDC1234, ""},
      {"InstallLocation", RegistryValue::Type::text, 0, "C:\\Программы\\Larkvane Studio"},
      {"Expandable", RegistryValue::Type::text, 0, "%LOCALAPPDATA%\\Programs\\Larkvane"},
      {"NoTerminator", RegistryValue::Type::text, 0, "7601"},
      {"", RegistryValue::Type::text, 0, "default value"},
      {"Binary", RegistryValue::Type::other, 0, ""},
      {"Multi", RegistryValue::Type::other, 0, ""},
  };
  for (const Case& c : cases) {
    const auto value =
        platform::native_services().registry_read(RegistryRoot::current_user, path_, c.name);
    // ASSERT stops the loop at the first missing value; streaming c.name names the failing case.
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->type, c.type) << c.name;
    EXPECT_EQ(value->number, c.number) << c.name;
    EXPECT_EQ(value->text, c.text) << c.name;
  }
}

TEST_F(ScratchKey, MissingValueAndMissingKeyReadAsNothing) {
  auto& services = platform::native_services();
  EXPECT_FALSE(services.registry_read(RegistryRoot::current_user, path_, "InstallLocation"));
  EXPECT_FALSE(
      services.registry_read(RegistryRoot::current_user, path_ + "\\Absent", "InstallLocation"));
}

// One key is deleted, one is missing and one is refused, and the outcome must tell the three
// apart.
TEST_F(ScratchKey, DeleteTellsDeletedMissingAndRefusedApart) {
  make_subkey("Leaf");
  make_subkey("Parent\\Child");
  auto& services = platform::native_services();

  const auto leaf = services.registry_delete_key(RegistryRoot::current_user, path_ + "\\Leaf");
  EXPECT_EQ(leaf.outcome, RegistryDeleteOutcome::deleted);
  EXPECT_FALSE(key_exists(path_ + "\\Leaf"));

  const auto missing = services.registry_delete_key(RegistryRoot::current_user, path_ + "\\Leaf");
  EXPECT_EQ(missing.outcome, RegistryDeleteOutcome::not_found);

  // A key that still has a subkey is refused as access denied, and nothing goes.
  const auto parent = services.registry_delete_key(RegistryRoot::current_user, path_ + "\\Parent");
  EXPECT_EQ(parent.outcome, RegistryDeleteOutcome::access_denied);
  // rfind at position 0 is a starts-with test: the error text must begin with the Windows error
  // code in brackets.
  EXPECT_EQ(parent.error.rfind("[WinError 5] ", 0), 0u) << parent.error;
  // Child still exists, so the refused delete removed nothing beneath the parent.
  EXPECT_TRUE(key_exists(path_ + "\\Parent\\Child"));
}

TEST(Win32Services, ReadsTheMachinesBuildNumberAsText) {
  const auto build = platform::native_services().registry_read(
      RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
      "CurrentBuildNumber");
  ASSERT_TRUE(build.has_value());
  EXPECT_EQ(build->type, RegistryValue::Type::text);
  EXPECT_FALSE(build->text.empty());
  // The build number must be non-empty and contain digits only.
  EXPECT_EQ(build->text.find_first_not_of("0123456789"), std::string::npos) << build->text;
}

TEST(Win32Services, LocaleNameIsWindowsFormAndPicksALanguage) {
  const auto locale = platform::native_services().user_default_locale_name();
  ASSERT_TRUE(locale.has_value());
  ASSERT_GE(locale->size(), 2u);
  EXPECT_NE(locale->find('-'), std::string::npos) << *locale;
  // The expected language is "ru" for any locale starting with "ru" and "en" for all others, so
  // the test holds on any machine locale.
  const std::string expected = locale->rfind("ru", 0) == 0 ? "ru" : "en";
  EXPECT_EQ(larkvane::language_for_locale(locale), expected);
}

TEST(Win32Services, FoldersAndProcessFactsAnswer) {
  auto& services = platform::native_services();
  EXPECT_TRUE(services.windows_present());

  const std::string system = services.system_directory();
  // Only the last path component is compared, so the drive and parent folders do not matter.
  EXPECT_TRUE(platform::same_name(platform::file_name(system), "system32")) << system;
  EXPECT_TRUE(platform::is_folder(system));
  EXPECT_TRUE(platform::is_regular_file(platform::system_program("taskkill.exe")));

  const std::string desktop = services.shell_desktop_folder();
  EXPECT_TRUE(platform::same_name(platform::file_name(desktop), "Desktop")) << desktop;

  const std::string exe = services.executable_path();
  EXPECT_TRUE(platform::same_name(platform::file_name(exe), "test_win32_services.exe")) << exe;
  EXPECT_EQ(services.process_id(), GetCurrentProcessId());

  SYSTEMTIME before{};
  GetLocalTime(&before);
  const platform::LocalTime now = services.local_time_now();
  // Only the year is compared with the clock read just before, since finer fields can move between
  // the two calls; milliseconds need only lie in 0 to 999.
  EXPECT_EQ(now.year, before.wYear);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(Win32Services, EntryPointsReachedByNameAnswerWithoutThrowing) {
  auto& services = platform::native_services();
  // No window: whatever each call answers, its entry point was found and called.
  EXPECT_NO_THROW(services.dwm_set_window_attribute(0, 20, 1));
  struct Composition {
    DWORD attribute;
    void* data;
    SIZE_T size;
  };
  // The struct is passed by address with size set to the array's byte size, which is 16 for four
  // 4-byte ints.
  int accent[4] = {3, 0, 0, 0};
  Composition record{19, accent, sizeof accent};
  EXPECT_NO_THROW(services.set_window_composition_attribute(0, &record));
}

TEST(Win32Services, ApplicationIdentityIsSetAndDpiAwarenessOnlyOnce) {
  auto& services = platform::native_services();
  // The process may be made DPI aware once; a later attempt is refused and reported. Wine
  // counts the process as already set before the first call, so that one may be refused too.
  try {
    // The first call may either succeed or throw; if it throws, its message must match exactly.
    services.set_process_dpi_awareness(2);
  } catch (const platform::PlatformError& refused) {
    EXPECT_STREQ(refused.what(), "SetProcessDpiAwareness failed: HRESULT 0x80070005");
  }
  // The second call must throw whatever the first one did.
  EXPECT_THROW(services.set_process_dpi_awareness(2), platform::PlatformError);
  EXPECT_NO_THROW(services.set_app_user_model_id("Larkvane.Uninstaller"));
}

}  // namespace
