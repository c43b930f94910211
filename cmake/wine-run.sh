#!/usr/bin/env bash
# Runs a Windows test executable under Wine in a prefix of the build's own, made on first use.
set -eu
exe=$1; shift
build_dir=$(cd "$(dirname "$exe")" && pwd)
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
export WINEPREFIX="${WINEPREFIX:-$build_dir/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
(
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.ready"
  fi
  if [ ! -f "$WINEPREFIX/.null-display" ]; then
    # Tests make real windows but need no screen: Wine's null display driver gives them one
    # without an X server. Set while no Wine process runs, so that no desktop has tried X first.
    wineserver -w || true
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.null-display"
  fi
  # One server with its services for the whole run, started apart from the test's output: the
  # services that a test's own Wine process starts inherit its stdout and stderr, and ctest then
  # waits for them to exit, seconds after the test has ended. The server stays 30 s after the
  # last program ends; exit code 2 means one is already running. Neither may keep the lock.
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$build_dir/.wineprefix.lock"
exec wine "$exe" "$@"
