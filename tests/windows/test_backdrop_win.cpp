// The backdrop against the real Windows: a real window, the real registry's build number, and
// the real dwmapi and user32 reached by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "installer/windows_platform.h"
#include "installer/windows_theme.h"
#include "support/log_capture.h"

using larkvane::MicaEffect;
using larkvane::WindowsTheme;
using testing_support::LogCapture;

namespace {

// The tests expect WindowsTheme::get_windows_build to read "CurrentBuildNumber" below this
// HKEY_LOCAL_MACHINE key, so writing a value here decides which backdrop path MicaEffect::apply
// takes.
const wchar_t* const CURRENT_VERSION = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Sets "CurrentBuildNumber" for the test's scope and puts back what was there, or removes it if
// nothing was, even when the test fails half-way.
class ScopedBuildNumber {
 public:
  // Needs both query and set rights on the machine key. When the open fails, key_ stays null,
  // ready() reports false so the test stops at its ASSERT, and the destructor touches nothing.
  explicit ScopedBuildNumber(const std::wstring& build) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CURRENT_VERSION, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    wchar_t buffer[64] = {};
    // The size leaves one wchar_t of the zeroed buffer unused, so a value stored without its
    // terminator still reads as a terminated string: 128 bytes of buffer, at most 126 read.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    // Only a REG_SZ answer is kept. A missing value or another type leaves saved_ empty, and the
    // destructor then deletes the value instead of writing one back.
    if (RegQueryValueExW(key_, L"CurrentBuildNumber", nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      saved_ = std::wstring(buffer);
    }
    // Written even when nothing was saved, so the test runs against this number whatever the
    // machine had.
    write(build);
  }
  // Runs when a failed ASSERT leaves the test early too, so the real build number comes back in
  // every case.
  ~ScopedBuildNumber() {
    if (!key_) return;
    if (saved_) {
      write(*saved_);
    } else {
      RegDeleteValueW(key_, L"CurrentBuildNumber");
    }
    RegCloseKey(key_);
  }
  ScopedBuildNumber(const ScopedBuildNumber&) = delete;
  ScopedBuildNumber& operator=(const ScopedBuildNumber&) = delete;

  // Both conditions matter: an open key with a failed write would leave the test reading the
  // machine's own build number.
  bool ready() const { return key_ != nullptr && written_; }

 private:
  // The byte count includes the terminating null: "22000" is 5 characters, so 6 wchar_t and 12
  // bytes.
  void write(const std::wstring& text) {
    written_ =
        RegSetValueExW(key_, L"CurrentBuildNumber", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  HKEY key_ = nullptr;
  std::optional<std::wstring> saved_;
  bool written_ = false;
};

// A plain top-level window made the way any Win32 program makes one.
class RealWindow {
 public:
  RealWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LarkvaneBackdropTest";
    // The result is not checked. When the class already exists, the call fails but the class stays
    // registered under the same name, so CreateWindowExW still finds it.
    RegisterClassExW(&window_class);
    // Null when creation fails; every test asserts a non-zero handle() before using the window.
    hwnd_ =
        CreateWindowExW(0, L"LarkvaneBackdropTest", L"Backdrop", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 550, 420, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  ~RealWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;

  // Given as an integer because MicaEffect::apply and the Services methods take window handles as
  // std::uintptr_t.
  std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

 private:
  HWND hwnd_ = nullptr;
};

// The real services, with the backdrop calls and their real answers noted on the way through,
// so that the test sees which path ran and what Windows (or Wine) said to it.
class RecordingNative : public platform::Services {
 public:
  // One backdrop call in the order it was made: its text with attribute and value, and what the
  // real system returned.
  struct Call {
    std::string what;  // "dwm 20=1", "dwm 38=2", "composition"
    std::int32_t answer;
  };
  std::vector<Call> calls;

  // Every other service is passed straight through unrecorded, so only the two backdrop calls show
  // up in calls.
  bool windows_present() const override { return real().windows_present(); }
  std::optional<platform::RegistryValue> registry_read(platform::RegistryRoot root,
                                                       const std::string& key,
                                                       const std::string& value_name) override {
    return real().registry_read(root, key, value_name);
  }
  platform::RegistryDeletion registry_delete_key(platform::RegistryRoot root,
                                                 const std::string& key) override {
    return real().registry_delete_key(root, key);
  }
  std::string shell_desktop_folder() override { return real().shell_desktop_folder(); }
  // Recorded as "dwm ATTRIBUTE=VALUE"; attribute 20 with value 1 becomes "dwm 20=1".
  std::int32_t dwm_set_window_attribute(std::uintptr_t hwnd, std::uint32_t attribute,
                                        std::int32_t value) override {
    // The real call runs first, so the recorded answer is the one Windows or Wine really gave.
    const std::int32_t answer = real().dwm_set_window_attribute(hwnd, attribute, value);
    calls.push_back({"dwm " + std::to_string(attribute) + "=" + std::to_string(value), answer});
    return answer;
  }
  std::int32_t set_window_composition_attribute(std::uintptr_t hwnd, void* data) override {
    const std::int32_t answer = real().set_window_composition_attribute(hwnd, data);
    calls.push_back({"composition", answer});
    return answer;
  }
  void set_process_dpi_awareness(std::int32_t value) override {
    real().set_process_dpi_awareness(value);
  }
  void set_app_user_model_id(const std::string& id) override { real().set_app_user_model_id(id); }
  void run_hidden_waited(const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) override {
    real().run_hidden_waited(args, timeout);
  }
  void start_hidden_detached(const std::vector<std::string>& args) override {
    real().start_hidden_detached(args);
  }
  std::string system_directory() override { return real().system_directory(); }
  std::optional<std::string> user_default_locale_name() override {
    return real().user_default_locale_name();
  }
  platform::LocalTime local_time_now() override { return real().local_time_now(); }
  std::string executable_path() override { return real().executable_path(); }
  std::uint32_t process_id() override { return real().process_id(); }
  bool packaged_mode() override { return real().packaged_mode(); }

  // Only the texts, so that a test can compare the sequence of calls while the answers vary
  // between systems.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.what);
    return out;
  }

 private:
  // Goes to native_services() directly rather than through services(), which the test's
  // ScopedServices points at this recorder.
  static platform::Services& real() { return platform::native_services(); }
};

}  // namespace

TEST(BackdropWindows, Build22000TakesTheMicaPath) {
  RealWindow window;
  ASSERT_NE(window.handle(), 0u);
  ScopedBuildNumber build(L"22000");
  ASSERT_TRUE(build.ready());
  // Confirms the registry write reached the build lookup before anything is drawn.
  ASSERT_EQ(WindowsTheme::get_windows_build(), 22000);

  // A fresh recorder and log for each value of dark, so calls starts empty and calls[1] is this
  // pass's second call.
  for (const bool dark : {true, false}) {
    RecordingNative recording;
    platform::ScopedServices scope(recording);
    LogCapture log;
    const bool applied = MicaEffect::apply(window.handle(), dark);
    ASSERT_EQ(recording.names(),
              (std::vector<std::string>{dark ? "dwm 20=1" : "dwm 20=0", "dwm 38=2"}));
    // The test accepts success or refusal from the system and only requires apply's result to
    // follow the answer of the second DWM call, where 0 means applied.
    EXPECT_EQ(applied, recording.calls[1].answer == 0) << recording.calls[1].answer;
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
  }
}

TEST(BackdropWindows, OlderBuildsTakeTheAcrylicPath) {
  RealWindow window;
  ASSERT_NE(window.handle(), 0u);
  // "not a number" also counts as an older build: is_windows_11 must be false for it, just as for
  // 21999 and 7601.
  for (const wchar_t* number : {L"21999", L"7601", L"not a number"}) {
    ScopedBuildNumber build(number);
    ASSERT_TRUE(build.ready());
    EXPECT_FALSE(WindowsTheme::is_windows_11());
    for (const bool dark : {true, false}) {
      RecordingNative recording;
      platform::ScopedServices scope(recording);
      LogCapture log;
      const bool applied = MicaEffect::apply(window.handle(), dark);
      ASSERT_EQ(recording.names(),
                (std::vector<std::string>{dark ? "dwm 20=1" : "dwm 20=0", "composition"}));
      // Here a non-zero answer means applied, the opposite convention to the DWM answer on the
      // Mica path.
      EXPECT_EQ(applied, recording.calls[1].answer != 0);
      // The entry point exists and the Desktop Window Manager answers: no record at all.
      EXPECT_EQ(log.lines(), std::vector<std::string>{});
    }
  }
}

TEST(BackdropWindows, TheBuildNumberIsPutBackAfterwards) {
  std::optional<platform::RegistryValue> before;
  {
    // Read through the platform services before ScopedBuildNumber changes the value; the inner
    // block ends at the closing brace, which runs the destructor that restores it.
    before = platform::services().registry_read(platform::RegistryRoot::local_machine,
                                                "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                                "CurrentBuildNumber");
    ScopedBuildNumber build(L"22000");
    ASSERT_TRUE(build.ready());
    EXPECT_EQ(WindowsTheme::get_windows_build(), 22000);
  }
  const auto after = platform::services().registry_read(
      platform::RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
      "CurrentBuildNumber");
  // A missing value must stay missing, and an existing one must come back with the same text.
  ASSERT_EQ(after.has_value(), before.has_value());
  if (after) {
    EXPECT_EQ(after->text, before->text);
  }
}

TEST(BackdropWindows, AHandleThatIsNoWindowDoesNotCrash) {
  // Both builds, so the Mica path and the acrylic path each get an invalid handle.
  for (const wchar_t* number : {L"22000", L"19045"}) {
    ScopedBuildNumber build(number);
    ASSERT_TRUE(build.ready());
    LogCapture log;
    // Windows refuses a handle that names no window; the effect comes back without a record.
    MicaEffect::apply(0x7ffff0, true);
    // Zero is tried too; neither call installs a recorder, so both reach the native services.
    MicaEffect::apply(0, false);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
  }
}
