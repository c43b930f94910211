# shellcheck shell=bash
# A Wine prefix and an X display of their own, for driving a real Windows program from a test.
# Source it, then call `wine_session_start FOLDER`; everything lives in FOLDER, and
# `wine_session_stop` (call it from an EXIT trap) ends the display and the prefix's server.
#
# Nothing outside FOLDER is touched: HOME points into it, because Wine links the profile's
# Desktop, Documents and the like to folders of HOME, and those links are then replaced by real
# folders, as Windows has them.

wine_session_dir=""
wine_session_xvfb_pid=""

wine_session_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts Xvfb on a display it chooses itself, so that tests running side by side never meet.
_wine_session_start_display() {
  local fifo="$wine_session_dir/display.fifo" number=""
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$fifo" >"$wine_session_dir/xvfb.log" 2>&1 &
  wine_session_xvfb_pid=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || wine_session_fail "Xvfb did not start within 30 s: $(tail -5 "$wine_session_dir/xvfb.log")"
  export DISPLAY=":$number"
}

# Folder, file and Windows path helpers. A Windows path of drive C: names a file in the prefix.
wine_unix_path() {  # "C:\users\x" -> $WINEPREFIX/drive_c/users/x
  local path=$1
  case "$path" in
    [Cc]:\\*) path=${path:3} ;;
    *) wine_session_fail "not a path on drive C: '$path'" ;;
  esac
  printf '%s/drive_c/%s\n' "$WINEPREFIX" "${path//\\//}"
}

wine_session_start() {
  wine_session_dir=$1
  mkdir -p "$wine_session_dir/home"
  export HOME="$wine_session_dir/home" WINEPREFIX="$wine_session_dir/prefix"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The program must see the prefix's own folders, not the build machine's.
  unset TEMP TMP APPDATA LOCALAPPDATA USERPROFILE XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
  _wine_session_start_display

  local started=$SECONDS
  timeout 180 wineboot --init </dev/null >"$wine_session_dir/wineboot.log" 2>&1 ||
    wine_session_fail "wineboot did not finish within 180 s: $(tail -5 "$wine_session_dir/wineboot.log")"
  timeout 60 wineserver -w || wine_session_fail "the Wine server of the new prefix did not end"
  echo "Wine prefix made in $((SECONDS - started)) s: $WINEPREFIX"

  local user_folder entry
  for user_folder in "$WINEPREFIX"/drive_c/users/*; do
    for entry in "$user_folder"/*; do
      if [ -L "$entry" ]; then rm "$entry" && mkdir "$entry"; fi
    done
  done

  # Wine's own fonts draw its title bars (Marlett holds the buttons' symbols), but this Wine
  # looks for them only in the prefix's Fonts folder.
  cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null ||
    echo "  (Wine's fonts are missing: the title bars show letters for their buttons)"

  # Wine draws the title bars itself, as Windows does (no window manager runs), and a sans-serif
  # font Debian packages stands in for the Windows UI font the prefix lacks.
  wine_session_registry <<'REG'
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Segoe UI"="Open Sans"
"Segoe UI Variable"="Open Sans"
REG
}

# Imports registry keys given on standard input in the .reg format (without its header line).
wine_session_registry() {
  local file="$wine_session_dir/import.reg"
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n'; sed 's/$/\r/'; } >"$file"
  timeout 60 wine regedit /S "$(winepath -w "$file" 2>/dev/null)" </dev/null >/dev/null 2>&1 ||
    wine_session_fail "regedit could not import $file"
}

# Waits until every program of the prefix has ended and the server has written the registry.
wine_session_settle() {
  timeout "${1:-60}" wineserver -w || wine_session_fail "Wine programs still running after ${1:-60} s"
}

wine_session_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$wine_session_xvfb_pid" ]; then kill "$wine_session_xvfb_pid" 2>/dev/null || true; fi
  wine_session_xvfb_pid=""
}

# ---- windows and input ------------------------------------------------------------------------

# Prints a visible X window of the program whose executable is named $1 (Wine names the window
# class after it), other than those named after $3, waiting up to $2 seconds.
wine_find_window() {
  local exe=$1 seconds=$2 ignore=" ${3:-} " id tries
  tries=$((seconds * 10))
  while [ "$tries" -gt 0 ]; do
    for id in $(xdotool search --onlyvisible --classname "^${exe//./\\.}\$" 2>/dev/null); do
      case "$ignore" in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# Size of an X window: sets win_w, win_h.
wine_window_geometry() {
  local WINDOW X Y SCREEN WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"
  win_w=$WIDTH win_h=$HEIGHT
}

# The client area's origin inside a window that Wine frames itself (border on three sides,
# border and title bar above), from the client width it must have: sets client_dx, client_dy.
wine_client_origin() {  # window client-width client-height
  wine_window_geometry "$1"
  client_dx=$(((win_w - $2) / 2))
  client_dy=$((win_h - $3 - client_dx))
}

# Clicks at client coordinates of a window framed by Wine.
wine_click_client() {  # window x y
  xdotool mousemove --window "$1" $((client_dx + $2)) $((client_dy + $3)) click 1
}

# Presses keys in a window: the pointer rests on it, so the keys go to it, then real key events.
wine_keys() {  # window keys...
  local window=$1
  shift
  xdotool mousemove --window "$window" 20 40
  xdotool key --delay 80 "$@"
}

wine_screenshot() {  # window file
  import -window "$1" "$2" 2>/dev/null || echo "  (screenshot $2 could not be taken)"
}

# Everything that helps to read a failure: the windows on the display and a picture of it.
wine_session_report() {
  echo "--- windows on $DISPLAY:"
  for id in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)'"
  done
  import -window root "$wine_session_dir/display-at-failure.png" 2>/dev/null &&
    echo "--- screenshot of the display: $wine_session_dir/display-at-failure.png"
}
