#!/usr/bin/env bash
# The two built programs run as a deployment script runs them, in a sandbox:
#   Uninstall /S with no usable display platform at all: any window would abort the program, so
#   exit code 0 and an emptied install folder prove that the quiet mode creates none;
#   larkvane-uninstall --json, its output read back by python3 -m json.tool.
#   test_unattended_programs.sh UNINSTALL LARKVANE_UNINSTALL
set -euo pipefail
uninstall=$1 console=$2
box=$(mktemp -d "${TMPDIR:-/tmp}/larkvane-programs.XXXXXX")
trap 'rm -rf "$box"' EXIT
export TEMP=$box/temp TMP=$box/temp USERPROFILE=$box/profile
export APPDATA=$box/profile/AppData/Roaming LOCALAPPDATA=$box/profile/AppData/Local
export QT_QPA_PLATFORM=no-such-platform
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAILED: $*" >&2; exit 1; }

lay_out() {
  rm -rf "$box/install"
  mkdir -p "$box/install/voices/Голос один" "$TEMP" "$APPDATA/Larkvane" "$box/canary"
  echo model >"$box/install/voices/Голос один/model.bin"
  echo stand-in >"$box/install/Uninstall.exe"
  echo settings >"$APPDATA/Larkvane/settings.ini"
  echo canary >"$box/canary/keep.txt"
}

lay_out
code=0
"$uninstall" "$box/install" /S --remove-settings || code=$?
[ "$code" = 0 ] || fail "Uninstall /S exited with $code"
[ "$(ls -A "$box/install")" = "Uninstall.exe" ] || fail "the install folder still holds $(ls -A "$box/install")"
[ ! -e "$APPDATA/Larkvane" ] || fail "the settings stayed"
[ -f "$box/canary/keep.txt" ] || fail "the canary went"
grep -q "=== Начало удаления ===" "$TEMP/Larkvane_Uninstaller.log" || fail "no log of the run"

lay_out
code=0
"$uninstall" /S "$USERPROFILE" || code=$?
[ "$code" = 4 ] || fail "Uninstall /S on the profile exited with $code, not 4"
[ -e "$APPDATA/Larkvane/settings.ini" ] || fail "a refused run removed something"

code=0
"$console" --quiet --json --remove-settings --install-path "$box/install" >"$box/report.json" || code=$?
[ "$code" = 0 ] || fail "larkvane-uninstall exited with $code"
python3 -m json.tool "$box/report.json" >/dev/null || fail "the report is not JSON: $(cat "$box/report.json")"
grep -q '"outcome": "removed"' "$box/report.json" || fail "unexpected report: $(cat "$box/report.json")"

code=0
"$console" --install-path "$box/install" --install-path "$box/install" 2>"$box/err.txt" || code=$?
[ "$code" = 2 ] || fail "a repeated --install-path exited with $code, not 2"
grep -q -- "--install-path" "$box/err.txt" || fail "no message: $(cat "$box/err.txt")"
echo "passed"
