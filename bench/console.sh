#!/usr/bin/env bash
# The console program's quiet uninstall beside the window's, both against rm -rf, measured in the
# same run: for each round one fresh tree of 100,000 files in 1,000 folders per side, then
#   larkvane-uninstall --install-path INSTALL --remove-settings --quiet --json
#   window_bench uninstall INSTALL   (the window drives its worker: confirm, Yes, wait, Close)
#   rm -rf TREE
# in rotating order; the figures are the medians of the per-round ratios, and the peak resident
# memory of each program over the tree and over an empty install folder (/usr/bin/time -v).
#
#   bench/console.sh [ROUNDS]     (default 9)
#
# BENCH_DIR picks the scratch folder (default /dev/shm, as bench/run); BENCH_BUILD the build
# folder. Needs hyperfine, jq and GNU time (/usr/bin/time).
set -euo pipefail

rounds=${1:-9}
files=100000
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD:-$source_dir/build/bench-run}
if [ -z "${BENCH_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_DIR=/dev/shm; fi
scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/larkvane-console-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLARKVANE_GUI=ON -DLARKVANE_TESTS=OFF -DLARKVANE_BENCH=ON >/dev/null
cmake --build "$build_dir" --target uninstall_bench window_bench larkvane-uninstall >/dev/null
maker=$build_dir/bench/uninstall_bench
window=$build_dir/bench/window_bench
console=$build_dir/larkvane-uninstall

# Each side has a sandbox of its own, made afresh before it runs (bench_tree.h).
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
prepare=$scratch/prepare.sh
cat >"$prepare" <<PREP
#!/usr/bin/env bash
set -e
rm -rf "\$2"
"$maker" "\$1" "\$2" "\$3"
sync
PREP
chmod +x "$prepare"
# hyperfine runs a command without a shell: one script per side sets its environment.
for side in console window; do
  box=$scratch/$side
  cat >"$scratch/run-$side.sh" <<RUN
#!/usr/bin/env bash
export TEMP="$box/temp" TMP="$box/temp" USERPROFILE="$box/profile" APPDATA="$box/appdata"
export LOCALAPPDATA="$box/localappdata"
RUN
done
echo "exec \"$console\" --install-path \"$scratch/console/install\" --remove-settings --quiet --json >/dev/null" >>"$scratch/run-console.sh"
echo "exec \"$window\" uninstall \"$scratch/window/install\" >/dev/null 2>&1" >>"$scratch/run-window.sh"
chmod +x "$scratch"/run-*.sh

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }

echo "machine: nproc $(nproc), $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
  "$(uname -sr), scratch on $(df -T "$scratch" | awk 'NR==2 {print $2}')"

json=$scratch/round.json
console_rm=() window_rm=() console_window=() t_console=() t_window=() t_rm=()
cpu_console_rm=() cpu_console_window=()
sides=(console window rm)
for ((i = 0; i < rounds; ++i)); do
  args=()
  # Rotate which side goes first, so that drift of the machine falls on every side alike.
  for ((k = 0; k < 3; ++k)); do
    side=${sides[(i + k) % 3]}
    case $side in
      console) args+=(--prepare "$prepare sandbox $scratch/console $files" "$scratch/run-console.sh") ;;
      window) args+=(--prepare "$prepare sandbox $scratch/window $files" "$scratch/run-window.sh") ;;
      rm) args+=(--prepare "$prepare tree $scratch/reference $files" "rm -rf $scratch/reference") ;;
    esac
  done
  hyperfine -N --runs 1 --style none --export-json "$json" "${args[@]}" >/dev/null 2>&1
  declare -A mean=() cpu=()
  for ((k = 0; k < 3; ++k)); do
    mean[${sides[(i + k) % 3]}]=$(jq ".results[$k].mean" "$json")
    cpu[${sides[(i + k) % 3]}]=$(jq ".results[$k] | .user + .system" "$json")
  done
  [ -e "$scratch/console/install/runtime_0" ] && { echo "the console run left files" >&2; exit 1; }
  t_console+=("${mean[console]}") t_window+=("${mean[window]}") t_rm+=("${mean[rm]}")
  console_rm+=("$(ratio "${mean[console]}" "${mean[rm]}")")
  window_rm+=("$(ratio "${mean[window]}" "${mean[rm]}")")
  console_window+=("$(ratio "${mean[console]}" "${mean[window]}")")
  cpu_console_rm+=("$(ratio "${cpu[console]}" "${cpu[rm]}")")
  cpu_console_window+=("$(ratio "${cpu[console]}" "${cpu[window]}")")
  printf '  round %d: console %.3f s, window %.3f s, rm -rf %.3f s\n' $((i + 1)) \
    "${mean[console]}" "${mean[window]}" "${mean[rm]}"
done

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
memory() {
  local side=$1 count=$2
  "$prepare" sandbox "$scratch/$side" "$count"
  peak_kib "$scratch/run-$side.sh"
}
console_idle=$(memory console 0) console_busy=$(memory console "$files")
window_idle=$(memory window 0) window_busy=$(memory window "$files")
above() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (a - b) / 1024}'; }

m() { printf '%s\n' "$@" | median; }
echo
printf 'console / rm -rf, median of %d rounds: %.3f (console %.3f s, rm -rf %.3f s)\n' "$rounds" \
  "$(m "${console_rm[@]}")" "$(m "${t_console[@]}")" "$(m "${t_rm[@]}")"
printf 'window / rm -rf: %.3f (window %.3f s)\n' "$(m "${window_rm[@]}")" "$(m "${t_window[@]}")"
printf 'console / window: %.3f (target at most 1)\n' "$(m "${console_window[@]}")"
printf 'processor time (user + system): console / rm -rf %.3f, console / window %.3f\n' \
  "$(m "${cpu_console_rm[@]}")" "$(m "${cpu_console_window[@]}")"
printf 'peak memory: console %d KiB (%s MiB above its idle %d KiB), window %d KiB (%s MiB above its idle %d KiB)\n' \
  "$console_busy" "$(above "$console_busy" "$console_idle")" "$console_idle" \
  "$window_busy" "$(above "$window_busy" "$window_idle")" "$window_idle"
