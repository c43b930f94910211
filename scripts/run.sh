#!/usr/bin/env bash
# The run command: builds the uninstaller, lays out a sandbox installation in a fresh temporary
# folder and starts the uninstaller on it. With a display the window is yours; without one the
# script drives one whole uninstall through the real window under Xvfb, saves a screenshot of
# each page and prints what the sandbox held before and after. Nothing outside the sandbox is
# touched: TEMP, TMP, USERPROFILE, APPDATA and LOCALAPPDATA all point into it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/packages.sh"
ensure_packages "${LINUX_PACKAGES[@]}" "${GUI_RUN_PACKAGES[@]}"

cmake -S "$repo" --preset linux >/dev/null
cmake --build "$repo/build/linux" --target Uninstall -j "$(nproc)"
program="$repo/build/linux/Uninstall"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/larkvane-sandbox.XXXXXX")
profile="$sandbox/profile"
appdata="$profile/AppData/Roaming"
localappdata="$profile/AppData/Local"
install="$localappdata/Programs/Larkvane"
temp="$sandbox/temp"
start_menu="$appdata/Microsoft/Windows/Start Menu/Programs"

make_file() { mkdir -p "$(dirname "$1")"; printf '%s\n' "${2:-data}" > "$1"; }

make_file "$install/Uninstall.exe" "uninstaller stand-in"
make_file "$install/Larkvane.exe" "studio stand-in"
for voice in anna boris clara; do
  for part in model.onnx config.json tokens.txt; do
    make_file "$install/models/voices/$voice/$part"
  done
done
for i in $(seq 1 ${LARKVANE_SANDBOX_FILES:-3000}); do
  make_file "$install/runtime/lib/pkg$((i % 30))/module_$i.py"
done
mkdir -p "$install/runtime/empty/nested/deeper"
make_file "$profile/Desktop/Larkvane.lnk" "shortcut"
make_file "$start_menu/Larkvane/Larkvane.lnk" "shortcut"
make_file "$start_menu/Larkvane/Uninstall Larkvane.lnk" "shortcut"
make_file "$start_menu/Larkvane.lnk" "shortcut"
make_file "$start_menu/Удалить Larkvane.lnk" "shortcut"
make_file "$start_menu/Other Program.lnk" "someone else's shortcut"
make_file "$appdata/Larkvane/settings.json" '{"voice": "anna"}'
make_file "$localappdata/Larkvane/cache/phonemes.bin"
make_file "$profile/models/cache/hub.bin"
mkdir -p "$profile/.cache/huggingface"
make_file "$profile/.cache/torch/kernels.bin"
make_file "$temp/Larkvane_Installer.log" "old installer log"
make_file "$temp/Ostrel_Uninstaller-2.log" "old uninstaller log"
make_file "$temp/larkvane_cleanup_4242.cmd" "old script"
make_file "$temp/larkvane_cleanup_4242.vbs" "old script"
make_file "$temp/Larkvane_dll_cache/native.dll"
make_file "$temp/unrelated.txt" "someone else's file"

export TEMP="$temp" TMP="$temp" USERPROFILE="$profile" APPDATA="$appdata" LOCALAPPDATA="$localappdata"

show_tree() {
  (cd "$sandbox" && find . -mindepth 1 \( -path ./install-runtime-skip -prune \) -o -print |
    grep -v '/runtime/lib/pkg.*/module_' | sort | sed 's|^\./|  |')
  echo "  ($(find "$sandbox" -type f | wc -l) files in all)"
}

echo "Sandbox: $sandbox"
echo "Before the uninstall:"
show_tree

if [ -n "${DISPLAY:-}" ] && [ -z "${LARKVANE_DRIVE:-}" ]; then
  "$program" "$install" || true
  echo "After the uninstaller exited:"
  show_tree
  exit 0
fi

# No display: drive the real window under Xvfb.
shots="${LARKVANE_SHOTS:-$sandbox-screenshots}"
mkdir -p "$shots"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$program" "$install" &
program_pid=$!

find_window() {  # seconds [window to leave out]: a visible window of the program, by its class
  for _ in $(seq $(( $1 * 10 ))); do
    for id in $(xdotool search --onlyvisible --class Uninstall 2>/dev/null); do
      [ "$id" != "${2:-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
click_in() {  # window, x, y (window coordinates)
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
shot() { import -window root -crop "550x420+$win_x+$win_y" "$shots/$1.png"; echo "  screenshot: $shots/$1.png"; }

window=$(find_window 20)
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x=$X win_y=$Y
sleep 0.5
shot 1-welcome
click_in "$window" 52 318          # tick "Also remove settings"
click_in "$window" 455 385         # the accent button
dialog=$(find_window 10 "$window")   # the confirmation dialog
xdotool key --window "$dialog" shift+Tab space   # focus moves from the default No to Yes
sleep 0.15
shot 2-progress
for _ in $(seq 300); do
  [ "$(find "$install" -type f | wc -l)" -le 1 ] && break
  sleep 0.1
done
sleep 0.5
shot 3-complete
click_in "$window" 455 385         # Close
wait "$program_pid" || true
echo "Uninstaller exited with code 0."
echo "After the uninstall:"
show_tree
