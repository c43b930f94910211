# A packaged Larkvane installation laid out in a Wine prefix as the product's installer leaves it,
# and the checks of what an uninstall must have removed and kept. Source it after
# tests/e2e/lib/wine_session.sh, once the session has started.
#
#   installation_locate ["Install Folder Name"]   # where everything goes (sets the paths below)
#   installation_lay_out PROGRAM.exe [FILES]      # a fresh layout, PROGRAM copied in as its own name
#   installation_snapshot FILE                    # what the layout holds now, to compare later
#   installation_check_uninstalled                # everything gone that an uninstall removes
#
# The install folder lies under %LOCALAPPDATA%\Programs and its own path is ASCII (blanks are
# fine): Wine's cmd and script host cannot run a batch file whose path has other letters, which
# the self-delete needs. Cyrillic and blank names lie below it. A canary folder beside it shares
# its name as a prefix, so a removal that overshoots the folder's name shows there.

APP_NAME=Larkvane
UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Larkvane'

installation_locate() {
  local name=${1:-Larkvane Studio} lines
  mapfile -t lines < <(timeout 60 wine cmd /c \
    'echo %USERPROFILE%& echo %APPDATA%& echo %LOCALAPPDATA%& echo %TEMP%' </dev/null 2>/dev/null |
    tr -d '\r')
  [ "${#lines[@]}" -ge 4 ] || wine_session_fail "the prefix's folders could not be read: ${lines[*]:-nothing}"
  win_profile=${lines[0]} win_appdata=${lines[1]} win_localappdata=${lines[2]} win_temp=${lines[3]}
  win_install="$win_localappdata\\Programs\\$name"
  profile_dir=$(wine_unix_path "$win_profile")
  appdata_dir=$(wine_unix_path "$win_appdata")
  localappdata_dir=$(wine_unix_path "$win_localappdata")
  temp_dir=$(wine_unix_path "$win_temp")
  install_dir=$(wine_unix_path "$win_install")
  canary_dir="$install_dir Canary"
  desktop_dir="$profile_dir/Desktop"
  start_menu_dir="$appdata_dir/Microsoft/Windows/Start Menu/Programs"
  log_file="$temp_dir/${APP_NAME}_Uninstaller.log"
}

_installation_file() {  # path [content]
  mkdir -p "$(dirname "$1")"
  printf '%s\r\n' "${2:-data}" >"$1"
}

installation_lay_out() {
  local program=$1 count=${2:-1500} i
  rm -rf "$install_dir" "$canary_dir"
  mkdir -p "$install_dir"
  cp "$program" "$install_dir/"

  _installation_file "$install_dir/$APP_NAME.exe" "studio stand-in"
  for voice in Анна Борис "Clara Voice"; do
    for part in model.onnx config.json "tokens list.txt"; do
      _installation_file "$install_dir/models/voices/$voice/$part"
    done
  done
  _installation_file "$install_dir/Документы и шаблоны/шаблон письма.txt" "письмо"
  _installation_file "$install_dir/data/voice sample 1.wav"
  # Enough files that the progress page stays up for a moment.
  for ((i = 0; i < count; i++)); do
    [ $((i % 100)) -eq 0 ] && mkdir -p "$install_dir/runtime/lib/pkg $((i / 100))"
    printf 'x\r\n' >"$install_dir/runtime/lib/pkg $((i / 100))/module_$i.py"
  done
  mkdir -p "$install_dir/runtime/empty/nested/deeper"

  # Beside the installation, with the program's own names in it: none of this may go.
  _installation_file "$canary_dir/$APP_NAME.exe" "not part of the installation"
  _installation_file "$canary_dir/Uninstall.exe" "not part of the installation"
  _installation_file "$canary_dir/Настройки/settings.json" "{}"

  _installation_file "$desktop_dir/$APP_NAME.lnk" "shortcut"
  _installation_file "$desktop_dir/Other Program.lnk" "someone else's shortcut"
  _installation_file "$start_menu_dir/$APP_NAME/$APP_NAME.lnk" "shortcut"
  _installation_file "$start_menu_dir/$APP_NAME/Uninstall $APP_NAME.lnk" "shortcut"
  _installation_file "$start_menu_dir/$APP_NAME.lnk" "shortcut"
  _installation_file "$start_menu_dir/Удалить $APP_NAME.lnk" "shortcut"
  _installation_file "$start_menu_dir/Uninstall $APP_NAME.lnk" "shortcut"
  _installation_file "$start_menu_dir/Other Program.lnk" "someone else's shortcut"

  _installation_file "$appdata_dir/$APP_NAME/settings.json" '{"voice": "Анна"}'
  _installation_file "$localappdata_dir/$APP_NAME/cache/phonemes.bin"

  _installation_file "$temp_dir/${APP_NAME}_Installer.log" "old installer log"
  _installation_file "$temp_dir/Ostrel_Uninstaller-2.log" "old uninstaller log"
  _installation_file "$temp_dir/${APP_NAME}_Installer.log.bak" "not matched: stays"
  _installation_file "$temp_dir/larkvane_cleanup_4242.cmd" "old script"
  _installation_file "$temp_dir/larkvane_cleanup_4242.vbs" "old script"
  _installation_file "$temp_dir/${APP_NAME}_dll_cache/native.dll"
  _installation_file "$temp_dir/matplotlib/fontlist.json"
  _installation_file "$temp_dir/unrelated.txt" "someone else's file"
  _installation_file "$profile_dir/models/cache/hub.bin"
  mkdir -p "$profile_dir/.cache/huggingface"
  _installation_file "$profile_dir/.cache/torch/kernels.bin"

  local reg_install=${win_install//\\/\\\\} exe_name
  exe_name=$(basename "$program")
  wine_session_registry <<REG
[HKEY_CURRENT_USER\\$UNINSTALL_KEY]
"DisplayName"="$APP_NAME"
"InstallLocation"="$reg_install"
"UninstallString"="\\"$reg_install\\\\$exe_name\\""
"DisplayIcon"="$reg_install\\\\$exe_name"

[HKEY_LOCAL_MACHINE\\$UNINSTALL_KEY]
"DisplayName"="$APP_NAME"
"InstallLocation"="$reg_install"
REG
}

# 0 when the uninstall key exists in the hive: HKCU or HKLM. Reads the prefix's registry files,
# so call wine_session_settle first.
installation_key_exists() {
  local file=user.reg
  [ "$1" = HKLM ] && file=system.reg
  grep -qF "[${UNINSTALL_KEY//\\/\\\\}]" "$WINEPREFIX/$file"
}

# Every file and folder of the layout with its size and modification time, and the two keys.
installation_snapshot() {
  {
    for root in "$install_dir" "$canary_dir" "$desktop_dir" "$start_menu_dir" \
      "$appdata_dir/$APP_NAME" "$localappdata_dir/$APP_NAME" "$temp_dir" \
      "$profile_dir/models" "$profile_dir/.cache"; do
      [ -e "$root" ] || { echo "missing: ${root#"$WINEPREFIX/"}"; continue; }
      # A folder's time changes whenever the log is made beside the layout: only its name counts.
      find "$root" ! -path "$log_file" \( -type d -printf '%P|d\n' -o -printf '%P|%y|%s|%T@\n' \) |
        sed "s|^|${root#"$WINEPREFIX/"}/|"
    done | sort
    for hive in HKCU HKLM; do
      installation_key_exists "$hive" && echo "key: $hive\\$UNINSTALL_KEY"
    done
  } >"$1"
}

installation_failures=0
_installation_expect() {  # gone|kept path what
  local state=$1 path=$2 what=$3
  if [ "$state" = gone ] && [ -e "$path" ]; then
    echo "FAIL: $what is still there: ${path#"$WINEPREFIX/"}"
    installation_failures=$((installation_failures + 1))
  elif [ "$state" = kept ] && [ ! -e "$path" ]; then
    echo "FAIL: $what is gone: ${path#"$WINEPREFIX/"}"
    installation_failures=$((installation_failures + 1))
  fi
}

# After a whole uninstall with the settings box ticked, Close, and the self-delete: prints each
# failure and returns their number. $1 is the canary's snapshot taken before.
installation_check_uninstalled() {
  local canary_before=$1
  installation_failures=0
  _installation_expect gone "$install_dir" "the install folder"
  _installation_expect gone "$desktop_dir/$APP_NAME.lnk" "the desktop shortcut"
  _installation_expect kept "$desktop_dir/Other Program.lnk" "another program's desktop shortcut"
  _installation_expect gone "$start_menu_dir/$APP_NAME" "the Start-menu folder"
  for name in "$APP_NAME.lnk" "Удалить $APP_NAME.lnk" "Uninstall $APP_NAME.lnk"; do
    _installation_expect gone "$start_menu_dir/$name" "a loose Start-menu shortcut"
  done
  _installation_expect kept "$start_menu_dir/Other Program.lnk" "another program's Start-menu shortcut"
  _installation_expect gone "$appdata_dir/$APP_NAME" "the roaming settings folder"
  _installation_expect gone "$localappdata_dir/$APP_NAME" "the local settings folder"
  for name in "${APP_NAME}_Installer.log" Ostrel_Uninstaller-2.log larkvane_cleanup_4242.cmd \
    larkvane_cleanup_4242.vbs "${APP_NAME}_dll_cache" matplotlib; do
    _installation_expect gone "$temp_dir/$name" "an old temporary file"
  done
  _installation_expect kept "$temp_dir/${APP_NAME}_Installer.log.bak" "a temporary file no pattern matches"
  _installation_expect kept "$temp_dir/unrelated.txt" "another program's temporary file"
  _installation_expect gone "$profile_dir/models" "the profile's models cache"
  _installation_expect gone "$profile_dir/.cache/huggingface" "the empty huggingface cache"
  _installation_expect kept "$profile_dir/.cache/torch/kernels.bin" "a cache that holds files"
  local leftovers
  leftovers=$(find "$temp_dir" -maxdepth 1 -iname 'larkvane_cleanup_*' -printf '%f ' 2>/dev/null)
  if [ -n "$leftovers" ]; then
    echo "FAIL: the self-delete script did not remove itself: $leftovers"
    installation_failures=$((installation_failures + 1))
  fi
  for hive in HKCU HKLM; do
    if installation_key_exists "$hive"; then
      echo "FAIL: the uninstall key is still in $hive"
      installation_failures=$((installation_failures + 1))
    fi
  done
  local canary_now
  canary_now=$(find "$canary_dir" -printf '%P|%y|%s|%T@\n' 2>/dev/null | sort)
  if [ "$canary_now" != "$canary_before" ]; then
    echo "FAIL: the canary beside the installation changed:"
    diff <(echo "$canary_before") <(echo "$canary_now") | sed 's/^/  /'
    installation_failures=$((installation_failures + 1))
  fi
  return "$installation_failures"
}

# The canary's own listing, for installation_check_uninstalled.
installation_canary_listing() {
  find "$canary_dir" -printf '%P|%y|%s|%T@\n' | sort
}
