# Installs the Debian packages a command needs, only those that are missing.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

LINUX_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev)
WINDOWS_PACKAGES=(nlohmann-json3-dev mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64)
GUI_RUN_PACKAGES=(xvfb xdotool imagemagick x11-utils fonts-dejavu-core)
# The Windows Qt build (Debian's qtbase source through apt-get source) and the real Uninstall.exe
# under Wine: Wine's own fonts draw its title bars, Open Sans stands in for Segoe UI.
WINDOWS_GUI_PACKAGES=(dpkg-dev xvfb xdotool imagemagick x11-utils fonts-wine fonts-open-sans)
