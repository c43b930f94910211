#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows from Debian's own qtbase source, once per machine, and
# prints the prefix it lives in. A later call with the same inputs finds the finished prefix and
# does nothing. The prefix is only taken as complete when the build wrote its stamp last, so an
# interrupted build is started again rather than used.
#
#   bash scripts/lib/windows-qt.sh          # build if needed; last line of output: the prefix
#   WINDOWS_QT_JOBS=1 nice -n 19 bash ...    # gentler on a busy machine
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/packages.sh"

ensure_packages "${LINUX_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" dpkg-dev

# The static libraries record their prefix, so it is a neutral path that does not depend on
# where the repository is checked out.
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/larkvane
jobs=${WINDOWS_QT_JOBS:-$(nproc)}

read -r -d '' configure_options <<'OPTS' || true
-xplatform win32-g++ -static -static-runtime -release -nomake examples -nomake tests
-no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql -no-feature-printsupport
-no-feature-concurrent -no-feature-xml -no-feature-vulkan -no-feature-tabletevent
-no-feature-direct2d -no-freetype -no-libjpeg -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz
OPTS

# Qt 6.4.2 with direct2d off still builds directwrite3 into the platform plugin, which then names a
# font database Qt Gui only has with direct2d; guard it the same way.
read -r -d '' source_patch <<'PATCH' || true
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' src/plugins/platforms/windows/qwindowsintegration.cpp
PATCH

read -r -d '' toolchain <<'TOOLCHAIN' || true
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
source_version=$(version_of qt6-base-dev)
key=$(printf '%s\n' "$source_version" "$(version_of qt6-base-dev-tools)" \
  "$(version_of g++-mingw-w64-x86-64-posix)" "$(version_of mingw-w64-x86-64-dev)" \
  "$(version_of cmake)" "$configure_options" "$source_patch" "$toolchain" | sha256sum | cut -c1-12)
upstream=${source_version%%+*}
prefix="$cache_root/qt-${upstream}-win64-$key"

if [ -f "$prefix/.complete" ]; then
  echo "Windows Qt: using $prefix"
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
say() { echo "Windows Qt [$(($(date +%s) - started)) s]: $*"; }
work="$cache_root/build-$key"
rm -rf "$prefix" "$work"
mkdir -p "$work" "$prefix"
printf '%s\n' "$toolchain" >"$prefix/toolchain.cmake"

say "fetching Debian's qt6-base $source_version source"
if ! ls /etc/apt/sources.list.d/*deb-src* >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    $sudo tee /etc/apt/sources.list.d/debian-deb-src.sources >/dev/null
  $sudo apt-get update -qq
fi
(cd "$work" && apt-get source --download-only "qt6-base=$source_version" >/dev/null 2>&1)
(cd "$work" && dpkg-source -x --no-check ./*.dsc src >/dev/null)
(cd "$work/src" && eval "$source_patch")

say "configuring into $prefix"
mkdir -p "$work/build"
# shellcheck disable=SC2086 # the options are words
(cd "$work/build" && "$work/src/configure" -prefix "$prefix" $configure_options -- -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
  { tail -40 "$work/configure.log"; exit 1; }

say "building with $jobs jobs (about 35 minutes on two quiet cores)"
(cd "$work/build" && ninja -j "$jobs" >"$work/build.log" 2>&1) || { tail -40 "$work/build.log"; exit 1; }
say "installing"
(cd "$work/build" && ninja install >"$work/install.log" 2>&1) || { tail -40 "$work/install.log"; exit 1; }
rm -rf "$work"
date -u +%FT%TZ >"$prefix/.complete"
say "done"
echo "$prefix"
