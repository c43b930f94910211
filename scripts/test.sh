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
# A test whose Wine process fails to start (seen once in many runs: no output, 0.06 s) gets one
# more try; a test that fails for real fails both times.
ctest --preset windows-cross --repeat until-pass:2

echo "== windows-gui-cross: Uninstall.exe with a static Windows Qt, its Qt tests and the real"
echo "   program end to end under Wine"
ensure_packages "${WINDOWS_GUI_PACKAGES[@]}"
# Built once per machine (35 to 70 minutes on two cores) and kept; the last line is its folder.
# Its progress is shown as it comes; a `tee /dev/stderr` would truncate a log file that stderr
# is redirected to.
qt_output=$(mktemp)
bash scripts/lib/windows-qt.sh | tee "$qt_output"
QTDIR=$(tail -n 1 "$qt_output")
rm -f "$qt_output"
export QTDIR
cmake --preset windows-mingw-release-cross >/dev/null
cmake --preset windows-gui-cross >/dev/null
cmake --build --preset windows-gui-cross -j "$jobs"
ctest --preset windows-gui-cross

echo "== sanitize: every native test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== tsan: the log and the worker's notifications under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_log test_log_load test_window
ctest --preset tsan -R '^(test_log|test_log_load|test_window)$'

echo "== fuzz: each libFuzzer target for a bounded time"
ensure_packages clang libclang-rt-14-dev
bash fuzz/run.sh
