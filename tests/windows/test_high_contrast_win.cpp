// The high-contrast query through the real SystemParametersInfoW.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "installer/windows_platform.h"

namespace {

bool set_high_contrast(bool on, const wchar_t* scheme) {
  HIGHCONTRASTW state{};
  state.cbSize = sizeof state;
  state.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
  state.lpszDefaultScheme = const_cast<wchar_t*>(scheme);
  return SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof state, &state, 0) != FALSE;
}

}  // namespace

// Off by default. Where the system lets a program turn it on for the session (not saved, the
// last argument 0), the query reads it back on with the theme's name, and it is turned off
// again; Wine may refuse or ignore that, and the test then says so.
TEST(HighContrast, TheRealQueryReadsTheTheme) {
  auto& services = platform::native_services();
  const platform::HighContrast before = services.high_contrast();
  EXPECT_FALSE(before.on);
  if (!set_high_contrast(true, L"High Contrast Black")) {
    std::printf("SPI_SETHIGHCONTRAST refused (error %lu): only the off state was read\n",
                GetLastError());
    return;
  }
  const platform::HighContrast turned = services.high_contrast();
  set_high_contrast(false, L"High Contrast Black");
  EXPECT_FALSE(services.high_contrast().on);
  if (!turned.on) {
    std::printf("SPI_SETHIGHCONTRAST accepted but not kept: only the off state was read\n");
    return;
  }
  EXPECT_EQ(turned.scheme, "High Contrast Black");
  std::printf("high contrast read back on, scheme \"%s\"\n", turned.scheme.c_str());
}
