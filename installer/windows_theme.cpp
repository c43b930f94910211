#include "installer/windows_theme.h"

#include <charconv>
#include <exception>
#include <string>

#include "installer/log.h"

namespace larkvane {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

constexpr const char* PERSONALIZE_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const char* CURRENT_VERSION_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string failure_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

bool theme_is_dark(const std::optional<RegistryValue>& apps_use_light_theme) {
  if (!apps_use_light_theme) return true;
  return apps_use_light_theme->type == RegistryValue::Type::number &&
         apps_use_light_theme->number == 0;
}

int parse_build_number(std::string_view text) {
  if (text.empty()) return 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return number;
}

bool WindowsTheme::is_dark_mode() {
  try {
    return theme_is_dark(platform::services().registry_read(RegistryRoot::current_user,
                                                            PERSONALIZE_KEY, "AppsUseLightTheme"));
  } catch (...) {
    // A theme we cannot read is shown dark, silently: it is a look, not a failure.
    return true;
  }
}

int WindowsTheme::get_windows_build() {
  try {
    const auto value = platform::services().registry_read(
        RegistryRoot::local_machine, CURRENT_VERSION_KEY, "CurrentBuildNumber");
    if (!value) return 0;
    switch (value->type) {
      case RegistryValue::Type::text:
        return parse_build_number(value->text);
      // Windows writes the build as text; a number put there by hand means the same build.
      case RegistryValue::Type::number:
        return value->number <= 0x7fffffffu ? static_cast<int>(value->number) : 0;
      case RegistryValue::Type::other:
        return 0;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

bool WindowsTheme::is_windows_11() { return get_windows_build() >= WINDOWS_11_FIRST_BUILD; }

bool MicaEffect::apply(std::uintptr_t hwnd, bool dark_mode) {
  try {
    auto& windows = platform::services();
    // The frame follows the theme on every build; whether Windows honours it changes nothing
    // below, so its result is not looked at.
    windows.dwm_set_window_attribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, dark_mode ? 1 : 0);
    if (WindowsTheme::is_windows_11()) {
      return windows.dwm_set_window_attribute(hwnd, DWMWA_SYSTEMBACKDROP_TYPE, DWMSBT_MAINWINDOW) ==
             0;
    }
    return _apply_acrylic_win10(hwnd, dark_mode);
  } catch (...) {
    logging::warning("Не удалось применить эффект прозрачности: " +
                     failure_text(std::current_exception()));
    return false;
  }
}

bool MicaEffect::_apply_acrylic_win10(std::uintptr_t hwnd, bool dark_mode) {
  try {
    // Both records live only for the call: user32 reads them and keeps nothing.
    ACCENT_POLICY accent{ACCENT_ENABLE_BLURBEHIND, 0,
                         dark_mode ? ACRYLIC_GRADIENT_DARK : ACRYLIC_GRADIENT_LIGHT, 0};
    WINDOWCOMPOSITIONATTRIBDATA data{WCA_ACCENT_POLICY, &accent, sizeof(ACCENT_POLICY)};
    return platform::services().set_window_composition_attribute(hwnd, &data) != 0;
  } catch (...) {
    logging::debug("Acrylic эффект для Windows 10 недоступен: " +
                   failure_text(std::current_exception()));
    return false;
  }
}

}  // namespace larkvane
