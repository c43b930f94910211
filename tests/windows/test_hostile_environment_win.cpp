// The hostile cases that need the real Windows: an "InstallLocation" of every registry type in
// the real registry, and the location variables unset, empty, relative or naming a file with
// the real shell and registry behind the engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/finishing/temp_cleanup.h"
#include "installer/install_path.h"
#include "installer/localization.h"
#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"
#include "installer/windows_platform.h"
#include "support/log_capture.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fs_path;
using testing_support::LogCapture;
using testing_support::Sandbox;

// Converts a UTF-8 string to UTF-16 through fs_path, for the registry calls.
std::wstring wide(const std::string& text) { return fs_path(text).wstring(); }

// The product's uninstall key with one "InstallLocation" value, removed again afterwards.
class RegisteredLocation {
 public:
  // RegCreateKeyExW opens the key if it already exists. disposition tells whether this object
  // created it, so the destructor deletes the key itself only in that case and otherwise deletes
  // just the value.
  RegisteredLocation(DWORD type, const std::vector<BYTE>& data) {
    const std::wstring key = wide(larkvane::uninstall_key());
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    &disposition);
    created_ = disposition == REG_CREATED_NEW_KEY;
    // Writes the bytes exactly as given, with the given type and length, so malformed string data
    // reaches the registry unchanged.
    RegSetValueExW(key_, L"InstallLocation", 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  ~RegisteredLocation() {
    RegDeleteValueW(key_, L"InstallLocation");
    RegCloseKey(key_);
    if (created_) RegDeleteKeyW(HKEY_CURRENT_USER, wide(larkvane::uninstall_key()).c_str());
  }

 private:
  HKEY key_ = nullptr;
  bool created_ = false;
};

// Returns the UTF-16 units as bytes followed by extra_nuls zero wchar_t. For example, L"ab" with
// the default gives 6 bytes: a,0,b,0,0,0. Passing 0 leaves out the terminator; passing 2 gives the
// double terminator of REG_MULTI_SZ.
std::vector<BYTE> utf16_bytes(const std::wstring& text, std::size_t extra_nuls = 1) {
  std::vector<BYTE> bytes((text.size() + extra_nuls) * sizeof(wchar_t), 0);
  std::copy_n(reinterpret_cast<const BYTE*>(text.data()), text.size() * sizeof(wchar_t),
              bytes.begin());
  return bytes;
}

// Switches the process's current folder for the scope and restores it afterwards, so anything
// resolved against it lands in the sandbox's cwd folder.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(fs::current_path()) {
    fs::current_path(fs_path(folder));
  }
  ~CurrentFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Runs the whole engine and takes the result from the finish callback. If that callback never
// fires, success stays false and the run counts as refused.
bool finished_well(const std::string& install_path, bool remove_settings, bool* refused) {
  const larkvane::Localization loc("en");
  bool success = false;
  larkvane::UninstallEngine(install_path, remove_settings, loc,
                            {{}, [&](bool ok, const std::string&) { success = ok; }})
      .run();
  *refused = !success;
  return success;
}

}  // namespace

TEST(HostileEnvironmentWin, InstallLocationOfEveryRegistryType) {
  Sandbox box("hostile-registry");
  box.file("install/bin/Larkvane.exe");
  box.file("profile/AppData/Local/Programs/Larkvane/Larkvane.exe");
  const std::wstring install = wide(box.install());
  const std::string fallback =
      platform::join(platform::join(box.localappdata(), "Programs"), "Larkvane");
  // A QWORD value with both 32-bit halves non-zero.
  const std::uint64_t qword = 0x0000000100000002ull;
  const DWORD dword = 7;
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    std::string expected;
  };
  // String values are read up to the first NUL. REG_EXPAND_SZ is not expanded. An empty string
  // gives "". Every other type falls back to Programs\Larkvane under LOCALAPPDATA.
  const Case cases[] = {
      {"REG_SZ", REG_SZ, utf16_bytes(install), box.install()},
      {"REG_SZ without its closing NUL", REG_SZ, utf16_bytes(install, 0), box.install()},
      {"REG_SZ holding a NUL inside", REG_SZ, utf16_bytes(install + L'\0' + L"C:\\Windows"),
       box.install()},
      {"REG_SZ, empty", REG_SZ, {}, ""},
      {"REG_EXPAND_SZ, taken as stored", REG_EXPAND_SZ, utf16_bytes(L"%LOCALAPPDATA%\\Larkvane"),
       "%LOCALAPPDATA%\\Larkvane"},
      {"REG_DWORD", REG_DWORD,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(&dword),
                         reinterpret_cast<const BYTE*>(&dword) + 4),
       fallback},
      {"REG_QWORD", REG_QWORD,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(&qword),
                         reinterpret_cast<const BYTE*>(&qword) + 8),
       fallback},
      {"REG_BINARY", REG_BINARY, utf16_bytes(install), fallback},
      {"REG_MULTI_SZ", REG_MULTI_SZ, utf16_bytes(install + L'\0', 2), fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the value and removes it again before the next.
    RegisteredLocation location(c.type, c.data);
    EXPECT_EQ(larkvane::detect_install_path(), c.expected);
  }

  // What the engine makes of the paths that are not whole: refused before anything goes.
  for (const std::string& path : {std::string(), std::string("%LOCALAPPDATA%\\Larkvane")}) {
    SCOPED_TRACE(path);
    LogCapture log;
    bool refused = false;
    finished_well(path, false, &refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(log.messages().back(), "Отказ: небезопасная папка установки");
  }
  // Neither the real install nor the fallback folder lost anything.
  EXPECT_TRUE(box.exists("install/bin/Larkvane.exe"));
  EXPECT_TRUE(box.exists("profile/AppData/Local/Programs/Larkvane/Larkvane.exe"));
  EXPECT_TRUE(box.canary_intact());
}

TEST(HostileEnvironmentWin, LocationVariablesUnsetEmptyRelativeOrAFile) {
  const char* const variables[] = {"USERPROFILE", "APPDATA", "LOCALAPPDATA"};
  for (const char* variable : variables) {
    // state 0 unsets the variable, 1 empties it, 2 makes it relative, 3 points it at a file.
    for (int state = 0; state < 4; ++state) {
      SCOPED_TRACE(std::string(variable) + " state " + std::to_string(state));
      Sandbox box("hostile-env");
      box.file("install/Uninstall.exe", "self");
      box.file("install/bin/Larkvane.exe");
      box.file("profile/Desktop/Larkvane.lnk");
      box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk");
      box.file("profile/AppData/Roaming/Larkvane/settings.json");
      box.file("profile/AppData/Local/Larkvane/cache.bin");
      // Bait files sit where a path would lead if an empty or relative variable were resolved
      // against the current folder.
      for (const char* bait : {"cwd/Desktop/Larkvane.lnk", "cwd/Larkvane/settings.json",
                               "cwd/Microsoft/Windows/Start Menu/Programs/Larkvane/a.lnk"}) {
        box.file(bait);
      }
      box.folder("cwd/models");
      const std::vector<std::string> bait_before = box.listing("cwd");
      const std::string a_file = box.file("a-file");
      CurrentFolder cwd(box.path("cwd"));
      if (state == 0) box.env().unset(variable);
      if (state == 1) box.env().set(variable, "");
      if (state == 2) box.env().set(variable, "rel");
      if (state == 3) box.env().set(variable, a_file);

      LogCapture log;
      // The stages that read these variables, with the real shell and file system behind them.
      const larkvane::Localization loc("en");
      larkvane::UninstallEngine engine(box.install(), true, loc, {});
      engine._remove_shortcuts();
      engine._remove_files();
      engine._remove_settings();
      larkvane::finishing::_cleanup_all_temp_files();
      // Everything but Uninstall.exe must go from the install folder whatever the variable holds.
      EXPECT_EQ(box.listing("install"), std::vector<std::string>{"Uninstall.exe"});
      // The bait under cwd must be untouched.
      EXPECT_EQ(box.listing("cwd"), bait_before);
      EXPECT_TRUE(box.canary_intact());
      const auto messages = log.messages();
      const bool warned = std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
        return m.rfind("Переменная окружения " + std::string(variable) + " не задана", 0) == 0;
      });
      // Only an unset or empty variable gives the "not set" warning; a relative value or a file
      // does not.
      EXPECT_EQ(warned, state < 2);
    }
  }
}
