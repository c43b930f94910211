#!/usr/bin/env bash
# The packaged Uninstall.exe as a user meets it, under Wine on an X display of its own: started
# from its install folder without arguments, driven with the mouse and keyboard.
#
#   1. Cancel on the welcome page: the program exits with 0 and everything stays in place.
#   2. The title bar's close button on the welcome page: the same.
#   3. A whole uninstall: tick the settings box, Uninstall, Yes, the complete page, Close; the
#      program exits with 0, the self-delete removes the install folder, the log holds the run's
#      records in order, and the shortcuts, the key, the settings and the old temporary files are
#      gone while the canary beside the installation and other programs' files stay.
#
# Every wait is bounded; a failure prints what was seen (log tail, windows, a screenshot).
#
# The installation is the packaged layout the console program's Wine test uses, made and checked by
# its tool (larkvane_packaged_layout.exe), with the real Uninstall.exe in it and enough files
# that the progress page stays up for a moment.
#
#   tests/e2e/uninstall_under_wine.sh UNINSTALL.EXE LAYOUT_TOOL.EXE WORK_FOLDER [SCREENSHOT_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib/wine_session.sh
source "$here/lib/wine_session.sh"

[ $# -ge 3 ] || { echo "usage: $0 UNINSTALL.EXE LAYOUT_TOOL.EXE WORK_FOLDER [SCREENSHOT_FOLDER]" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(absolute "$1")
layout_tool=$(absolute "$2")
work=$3
shots=${4:-$work/screenshots}
exe=$(basename "$program")
for tool in Xvfb xdotool import wine wineserver winepath timeout; do
  command -v "$tool" >/dev/null || wine_session_fail "'$tool' is not installed"
done
for file in "$program" "$layout_tool"; do [ -f "$file" ] || wine_session_fail "no program at $file"; done
rm -rf "$work"
mkdir -p "$work" "$shots"
shots=$(cd "$shots" && pwd)
trap wine_session_stop EXIT

# The window's fixed client size and, in client coordinates, what the test presses: the settings
# box at the foot of the welcome page and the two buttons of the bottom bar.
WIDTH=550 HEIGHT=420
SETTINGS_BOX=(52 318) CANCEL_BUTTON=(80 385) ACTION_BUTTON=(455 385)

program_pid="" window="" log_start=0 log_file=""

fail() {
  echo "FAIL: $*"
  if [ -f "$log_file" ]; then
    echo "--- the run's log (last 30 lines of $log_file):"
    tail -n +"$((log_start + 1))" "$log_file" | tr -d '\r' | tail -30
  fi
  wine_session_report
  exit 1
}

run_log() { tail -n +"$((log_start + 1))" "$log_file" 2>/dev/null | tr -d '\r'; }

start_program() {  # name of the run
  log_start=$( (wc -l <"$log_file") 2>/dev/null || echo 0)
  echo "== $1: starting $win_install\\$exe"
  (cd "$install_dir" && exec wine "$win_install\\$exe" </dev/null >"$work/$1.out" 2>&1) &
  program_pid=$!
  window=$(wine_find_window "$exe" 60) || fail "no window of $exe within 60 s"
  wine_client_origin "$window" "$WIDTH" "$HEIGHT"
  # The window maps before Qt has painted it.
  sleep 1
}

wait_for_exit() {  # seconds
  local tries=$(($1 * 10)) status=0
  while kill -0 "$program_pid" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the program did not exit within $1 s"
    sleep 0.1
  done
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program exited with $status, not 0"
  echo "  exited with 0"
}

wait_for_record() {  # seconds text
  local tries=$(($1 * 10))
  until run_log | grep -qF -- "$2"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "no log record '$2' within $1 s"
    sleep 0.1
  done
}

# The run's records hold these, in this order: "LEVEL|message", where a message ending in "*"
# is matched by its beginning. Other records may stand between them.
expect_records_in_order() {
  local expected line level message found
  local -a records
  mapfile -t records < <(run_log | sed -n 's/^[0-9-]\{10\} [0-9:,]\{12\} - \([A-Z]*\) - \(.*\)$/\1|\2/p')
  local next=0
  while IFS= read -r expected; do
    [ -n "$expected" ] || continue
    level=${expected%%|*} message=${expected#*|} found=""
    while [ "$next" -lt "${#records[@]}" ]; do
      line=${records[$next]}
      next=$((next + 1))
      if [ "${line%%|*}" = "$level" ]; then
        case "$message" in
          *'*') [[ "${line#*|}" == "${message%'*'}"* ]] && found=1 ;;
          *) [ "${line#*|}" = "$message" ] && found=1 ;;
        esac
      fi
      [ -n "$found" ] && break
    done
    [ -n "$found" ] || fail "the log lacks, in its place, the record $level - $message"
  done
}

layout() {  # command of the layout tool; prints what it prints
  timeout 120 wine "$(winepath -w "$layout_tool")" "$@" </dev/null 2>"$work/layout.err" | tr -d '\r'
}

expect_layout_unchanged() {  # snapshot before, name of the run
  wine_session_settle 60
  layout snapshot >"$work/after-$2.txt"
  if ! diff -u "$1" "$work/after-$2.txt" >"$work/changes-$2.txt"; then
    head -40 "$work/changes-$2.txt"
    fail "$2 changed the installation (all changes in $work/changes-$2.txt)"
  fi
  run_log | grep -q -- '=== Лог деинсталлятора Larkvane ===' || fail "$2: no banner in the log"
  if run_log | grep -q -- '=== Начало удаления ==='; then fail "$2 started an uninstall"; fi
  echo "  everything is in place"
}

started=$SECONDS
wine_session_start "$work"
mapfile -t folders < <(timeout 60 wine cmd /c \
  'echo %USERPROFILE%& echo %APPDATA%& echo %LOCALAPPDATA%& echo %TEMP%' </dev/null 2>/dev/null |
  tr -d '\r')
[ "${#folders[@]}" -ge 4 ] || fail "the prefix's folders could not be read: ${folders[*]:-nothing}"
win_profile=${folders[0]} win_appdata=${folders[1]} win_localappdata=${folders[2]} win_temp=${folders[3]}
log_file=$(wine_unix_path "$win_temp\\Larkvane_Uninstaller.log")

win_install=$(layout make "$(winepath -w "$program")") ||
  fail "the layout tool failed: $(cat "$work/layout.err")"
install_dir=$(wine_unix_path "$win_install")
for ((i = 0; i < 1500; i++)); do
  [ $((i % 100)) -eq 0 ] && mkdir -p "$install_dir/runtime/lib/pkg $((i / 100))"
  printf 'x\r\n' >"$install_dir/runtime/lib/pkg $((i / 100))/module_$i.py"
done
files_to_remove=$(find "$install_dir" -type f ! -name "$exe" | wc -l)
wine_session_settle 60
layout snapshot >"$work/before.txt"

start_program cancel
wine_screenshot "$window" "$shots/wine-welcome-en.png"
wine_click_client "$window" "${CANCEL_BUTTON[@]}"
wait_for_exit 30
expect_layout_unchanged "$work/before.txt" cancel

start_program title-bar-close
# The close button is the last of the title bar's buttons, drawn by Wine as on Windows.
xdotool mousemove --window "$window" $((win_w - client_dx - 10)) $((client_dy / 2 + 1)) click 1
wait_for_exit 30
expect_layout_unchanged "$work/before.txt" title-bar-close

start_program uninstall
wine_click_client "$window" "${SETTINGS_BOX[@]}"
sleep 0.3
wine_click_client "$window" "${ACTION_BUTTON[@]}"
dialog=$(wine_find_window "$exe" 20 "$window") || fail "no confirmation dialog within 20 s"
sleep 1
wine_screenshot "$dialog" "$shots/wine-confirm-en.png"
# No is the default button; the key before it is Yes.
wine_keys "$dialog" shift+Tab space
wait_for_record 20 '=== Начало удаления ==='
# The files take a few seconds, the stages before them a moment.
wait_for_record 60 'Файлов для удаления:'
sleep 0.2
wine_screenshot "$window" "$shots/wine-progress-en.png"
wait_for_record 180 '=== Удаление успешно завершено ==='
sleep 1
wine_screenshot "$window" "$shots/wine-complete-en.png"
wine_click_client "$window" "${ACTION_BUTTON[@]}"
wait_for_exit 60

tries=600
while [ -e "$install_dir" ]; do
  tries=$((tries - 1))
  [ "$tries" -gt 0 ] || fail "the self-delete left the install folder after 60 s: $(ls -A "$install_dir" | head -5 | tr '\n' ' ')"
  sleep 0.1
done
echo "  the install folder is gone"
wine_session_settle 60

start_menu="$win_appdata\\Microsoft\\Windows\\Start Menu\\Programs"
expect_records_in_order <<RECORDS
INFO|=== Лог деинсталлятора Larkvane ===
INFO|Лог-файл: $win_temp\\Larkvane_Uninstaller.log
INFO|=== Начало удаления ===
INFO|install_path: $win_install
INFO|remove_settings: True
INFO|Процессы Larkvane завершены
INFO|Удалён ярлык: $win_profile\\Desktop\\Larkvane.lnk
INFO|Содержимое папки меню Пуск: *
INFO|Удалена папка меню Пуск: $start_menu\\Larkvane
INFO|Удалён отдельный ярлык: $start_menu\\Larkvane.lnk
INFO|Удалён отдельный ярлык: $start_menu\\Удалить Larkvane.lnk
INFO|Удалён отдельный ярлык: $start_menu\\Uninstall Larkvane.lnk
INFO|Удалён ключ реестра HKCU: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Larkvane
INFO|Файлов для удаления: $files_to_remove
INFO|Удалена папка настроек: $win_appdata\\Larkvane
INFO|Удалена папка данных: $win_localappdata\\Larkvane
INFO|=== Удаление успешно завершено ===
DEBUG|Удалён лог: $win_temp\\Ostrel_Uninstaller-2.log
DEBUG|Удалён лог: $win_temp\\Larkvane_Installer.log
DEBUG|Удалён UNC DLL кэш: $win_temp\\Larkvane_dll_cache
DEBUG|Удалён batch скрипт: $win_temp\\larkvane_cleanup_99999.cmd
INFO|Все временные файлы Larkvane очищены
INFO|Создан скрипт самоудаления: *
RECORDS
if run_log | grep -E -- ' - (WARNING|ERROR) - '; then fail "the uninstall logged the warnings or errors above"; fi
echo "  the log holds the run's records in order"

problems=$(layout check) || fail "the uninstall left these: $problems"
leftovers=$(find "$(wine_unix_path "$win_temp")" -maxdepth 1 -iname 'larkvane_cleanup_*' -printf '%f ')
[ -z "$leftovers" ] || fail "the self-delete script did not remove itself: $leftovers"
echo "  shortcuts, the key, settings and old temporary files are gone; the canary and other programs' files stay"
echo "PASS: the real $exe under Wine in $((SECONDS - started)) s (screenshots in $shots)"
