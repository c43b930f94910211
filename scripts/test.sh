#!/usr/bin/env bash
# The test command: both builds and all their tests, the Linux build natively (Qt on the offscreen
# platform) and the Windows build under Wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${LINUX_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

jobs=$(nproc)
echo "== linux: configure, build, test"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --preset linux -j "$jobs"

echo "== windows-cross: configure, build, test under Wine"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$jobs"
ctest --preset windows-cross
