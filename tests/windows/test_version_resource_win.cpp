// The version information that Windows shows in a file's properties, read back through the
// version API from an executable built with the uninstaller's resource script and manifest, and
// held against the product metadata the program reports about itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/app_metadata.h"

namespace {

// The first call with length -1 returns the size including the terminator. So 1 means an empty
// string, and 0 means the conversion failed; both give an empty result.
std::string utf8_of(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  // The string is sized without the terminator. The second call writes size bytes, the last of
  // which is the NUL at out[size - 1].
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The file carrying the resource: built into the test's own folder.
std::wstring probe_path() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the buffer size when the path was cut short. A length below the
    // size means the whole path fit; otherwise the buffer doubles (260, 520, ...) and the call
    // repeats.
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  // The probe name comes from the build as a narrow string. Each byte becomes one wide character,
  // which is correct only for ASCII names.
  const std::string probe_name = LARKVANE_VERSION_PROBE;
  // The + 1 keeps the trailing separator. If there were no separator, npos + 1 wraps to 0 and the
  // bare probe name is returned.
  return self.substr(0, self.find_last_of(L"\\/") + 1) +
         std::wstring(probe_name.begin(), probe_name.end());
}

class VersionResource : public testing::Test {
 protected:
  // The version block is read once for the whole suite and kept in block(), where every test of
  // the fixture reads it.
  static void SetUpTestSuite() {
    const std::wstring path = probe_path();
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource or could not be read; GetLastError then
    // says which.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version information in " << utf8_of(path.c_str()) << ", error "
                        << GetLastError();
    block().assign(size, 0);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block().data()));
  }

  // A function-local static, so the block lives from SetUpTestSuite until the program ends and all
  // tests share it.
  static std::vector<std::uint8_t>& block() {
    static std::vector<std::uint8_t> data;
    return data;
  }

  static std::optional<std::string> string_value(const std::string& name) {
    // 040904B0 is language 0409 followed by code page 04B0 (1200 in decimal), the same pair
    // TranslationIsUsEnglishUnicode reads from the Translation value.
    const std::string sub_block = "\\StringFileInfo\\040904B0\\" + name;
    const std::wstring query(sub_block.begin(), sub_block.end());
    void* value = nullptr;
    UINT length = 0;
    // A missing entry gives nullopt rather than an empty string, so the ASSERT in the loop tells
    // "absent" apart from "empty".
    if (!VerQueryValueW(block().data(), query.c_str(), &value, &length) || value == nullptr) {
      return std::nullopt;
    }
    return utf8_of(static_cast<const wchar_t*>(value));
  }
};

// What the file was configured with in place of the year of load that the program reports.
std::string copyright_with_resource_year() {
  std::string copyright = utils::get_metadata_text("copyright");
  // The last four characters are taken to be the year. They are replaced with the year given to
  // the resource build, so that the text matches what was written into the file.
  return copyright.replace(copyright.size() - 4, 4, std::to_string(LARKVANE_VERSION_RESOURCE_YEAR));
}

TEST_F(VersionResource, EveryTextEqualsTheMetadataOrTheUninstallersOwnName) {
  const std::string app_name(utils::APP_NAME);
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"FileVersion", utils::get_metadata_text("full_version")},
      {"ProductVersion", utils::get_metadata_text("version")},
      {"ProductName", utils::get_metadata_text("product_name")},
      {"CompanyName", utils::get_metadata_text("company_name")},
      {"LegalCopyright", copyright_with_resource_year()},
      {"FileDescription", app_name + " Uninstaller"},
      {"InternalName", "Uninstall"},
      {"OriginalFilename", "Uninstall.exe"},
  };
  for (const auto& c : cases) {
    // Each failure in the loop is labelled with the entry name, so a wrong value names its field.
    SCOPED_TRACE(c.name);
    const auto value = string_value(c.name);
    ASSERT_TRUE(value.has_value());
    // The value is recorded before it is compared, so the report shows what was read even when the
    // comparison fails.
    RecordProperty(c.name, *value);  // what was read, in the XML report
    EXPECT_EQ(*value, c.expected);
  }
  // The fixed values above, spelled out, so that a change of the metadata shows here too.
  EXPECT_EQ(string_value("FileVersion"), "0.9.8.7");
  EXPECT_EQ(string_value("ProductName"), "Larkvane");
  EXPECT_EQ(string_value("FileDescription"), "Larkvane Uninstaller");
}

TEST_F(VersionResource, CopyrightKeepsItsSignAndEndsWithTheYearRange) {
  const std::string copyright = string_value("LegalCopyright").value_or("");
  EXPECT_EQ(copyright.rfind("Copyright \u00a9 ", 0), 0u) << copyright;
  EXPECT_TRUE(copyright.ends_with(", 2024-" + std::to_string(LARKVANE_VERSION_RESOURCE_YEAR)))
      << copyright;
}

TEST_F(VersionResource, FixedNumbersAreTheFullVersion) {
  void* value = nullptr;
  UINT length = 0;
  // The root block "\\" yields the VS_FIXEDFILEINFO structure that holds the numeric versions.
  ASSERT_TRUE(VerQueryValueW(block().data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // This is the fixed signature every VS_FIXEDFILEINFO carries; a different value means the block
  // was not parsed as one.
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const auto text = [](DWORD ms, DWORD ls) {
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
           std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
  };
  EXPECT_EQ(text(fixed->dwFileVersionMS, fixed->dwFileVersionLS), "0.9.8.7");
  EXPECT_EQ(text(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
            utils::get_metadata_text("full_version"));
  EXPECT_EQ(text(fixed->dwProductVersionMS, fixed->dwProductVersionLS), "0.9.8.7");
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
}

TEST_F(VersionResource, TranslationIsUsEnglishUnicode) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block().data(), L"\\VarFileInfo\\Translation", &value, &length));
  // The Translation value holds one pair of WORDs, language then code page: 4 bytes.
  ASSERT_EQ(length, 4u);
  const auto* pair = static_cast<const WORD*>(value);
  EXPECT_EQ(pair[0], 0x0409);
  // 0x0409 is US English and 1200 is the UTF-16 code page, matching the 040904B0 key used for the
  // strings.
  EXPECT_EQ(pair[1], 1200);
}

// The file's own icon and manifest travel in the same script.
TEST(WindowsResources, FileCarriesItsIconAndManifest) {
  // Frees the module when the test leaves, including on an early return from a failed ASSERT.
  struct Library {
    HMODULE module;
    ~Library() {
      if (module != nullptr) FreeLibrary(module);
    }
  } probe{LoadLibraryExW(probe_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)};
  ASSERT_NE(probe.module, nullptr);
  // Type 14 is RT_GROUP_ICON; the icon group must be present under ID 1.
  EXPECT_NE(FindResourceW(probe.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr)
      << "icon group";
  // Type 24 is RT_MANIFEST; the manifest is looked up under ID 1.
  const HRSRC manifest = FindResourceW(probe.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(probe.module, manifest)));
  // Resource data is not NUL-terminated, so its length comes from SizeofResource.
  const std::string text(bytes, SizeofResource(probe.module, manifest));
  // The manifest must ask for the invoker's execution level, per-monitor DPI awareness and UTF-8
  // as the active code page, and must name the given ID.
  for (const char* part : {"asInvoker", "PerMonitorV2", "<activeCodePage", ">UTF-8<",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
