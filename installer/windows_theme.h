// The Windows app theme, the Windows build and the window backdrop (Mica on Windows 11, an
// Acrylic blur below it). Every query and effect here is best effort: Windows refusing a call
// gives a fixed answer or leaves the window as it is, and never reaches the caller as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "installer/windows_platform.h"

namespace larkvane {

class WindowsTheme {
 public:
  // True when the app theme is dark: "AppsUseLightTheme" holds the number 0, or cannot be read
  // at all. Never throws, logs nothing.
  static bool is_dark_mode();
  // The Windows build from "CurrentBuildNumber"; 0 when it cannot be read or is no number.
  // Reads the registry anew at every call. Never throws.
  static int get_windows_build();
  // Build 22000 or later.
  static bool is_windows_11();
};

// The theme that an "AppsUseLightTheme" answer means: only the number 0 is dark; a missing
// value is dark too.
bool theme_is_dark(const std::optional<platform::RegistryValue>& apps_use_light_theme);

// A build number written as a decimal whole number ("22631"). Anything else (an empty text,
// a sign, blanks, a number too large for an int) gives 0, which counts as an older build.
int parse_build_number(std::string_view text);

inline constexpr int WINDOWS_11_FIRST_BUILD = 22000;

// The Acrylic path's accent: blur behind the window, tinted by a colour whose bytes read, from
// the most significant down, alpha, blue, green, red.
inline constexpr std::int32_t ACCENT_ENABLE_BLURBEHIND = 3;
inline constexpr std::int32_t WCA_ACCENT_POLICY = 19;
inline constexpr std::uint32_t ACRYLIC_GRADIENT_DARK = 0xD9282828u;
inline constexpr std::uint32_t ACRYLIC_GRADIENT_LIGHT = 0xD9F0F0F0u;

// Both records are read by user32 as the undocumented SetWindowCompositionAttribute expects
// them, so their layout is checked at compile time rather than trusted.
struct ACCENT_POLICY {
  std::int32_t AccentState;
  std::int32_t AccentFlags;
  std::uint32_t GradientColor;
  std::int32_t AnimationId;
};

struct WINDOWCOMPOSITIONATTRIBDATA {
  std::int32_t Attribute;
  ACCENT_POLICY* Data;
  std::size_t SizeOfData;
};

static_assert(sizeof(ACCENT_POLICY) == 16);
static_assert(offsetof(ACCENT_POLICY, AccentFlags) == 4);
static_assert(offsetof(ACCENT_POLICY, GradientColor) == 8);
static_assert(offsetof(ACCENT_POLICY, AnimationId) == 12);
static_assert(sizeof(std::size_t) == sizeof(void*));
static_assert(offsetof(WINDOWCOMPOSITIONATTRIBDATA, Data) == sizeof(void*));
static_assert(offsetof(WINDOWCOMPOSITIONATTRIBDATA, SizeOfData) == 2 * sizeof(void*));
static_assert(sizeof(WINDOWCOMPOSITIONATTRIBDATA) == 3 * sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(WINDOWCOMPOSITIONATTRIBDATA) == 24);

class MicaEffect {
 public:
  static constexpr int DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
  static constexpr int DWMWA_SYSTEMBACKDROP_TYPE = 38;
  static constexpr int DWMSBT_MAINWINDOW = 2;

  // Sets the frame's dark or light mode, then Mica (Windows 11) or the Acrylic blur. True when
  // the backdrop or composition call reports success. Never throws: an unreachable Desktop
  // Window Manager is logged as a WARNING and gives false.
  static bool apply(std::uintptr_t hwnd, bool dark_mode = true);
  // The blur-behind accent through user32's composition attribute. True when the call reports
  // success. Never throws: a missing entry point is logged as a DEBUG record and gives false.
  static bool _apply_acrylic_win10(std::uintptr_t hwnd, bool dark_mode = true);
};

}  // namespace larkvane
