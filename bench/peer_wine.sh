#!/usr/bin/env bash
# The file-removal stage beside a widely used peer on the same Windows API layer, both under Wine:
# the stage's console driver, cross-built for Windows, against an NSIS program doing `RMDir /r`,
# on identical trees of 20,000 files (100 a folder, three levels), made fresh for each run.
#
#   bench/peer_wine.sh [PAIRS]     (default 11 pairs; BENCH_DIR picks the scratch folder)
#
# Paired runs, the side that goes first alternating; one persistent wineserver for the whole
# script, so that neither side pays for starting it. The figure is the median of the per-pair
# ratios (stage / peer). Needs mingw-w64, wine, nsis (makensis), hyperfine and jq.
set -euo pipefail

pairs=${1:-11}
files=${BENCH_FILES:-20000}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cross_dir=${BENCH_CROSS_BUILD:-$source_dir/build/bench-cross}
native_dir=${BENCH_BUILD:-$source_dir/build/bench}
if [ -z "${BENCH_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_DIR=/dev/shm; fi
scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/larkvane-peer.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for tool in hyperfine jq makensis wine wineserver x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

cmake -S "$source_dir" -B "$cross_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-posix.cmake" \
  -DLARKVANE_GUI=OFF -DLARKVANE_TESTS=OFF -DLARKVANE_BENCH=ON >/dev/null
cmake --build "$cross_dir" --target remove_files_bench >/dev/null
cmake -S "$source_dir" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLARKVANE_GUI=OFF -DLARKVANE_TESTS=OFF -DLARKVANE_BENCH=ON >/dev/null
cmake --build "$native_dir" --target remove_files_bench >/dev/null
driver=$cross_dir/bench/remove_files_bench.exe
maker=$native_dir/bench/remove_files_bench
peer=$cross_dir/bench/rmdir_peer.exe
# -NOCD: the program is written to the current folder, the build's.
(cd "$(dirname "$peer")" && makensis -V1 -NOCD "$source_dir/bench/rmdir_peer.nsi" >/dev/null)

export WINEPREFIX=${WINEPREFIX:-$cross_dir/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
wineserver -p || true  # persistent until killed below (2: one already runs)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
wine cmd /c exit >/dev/null 2>&1  # the services start now, not in the first timed run

# The Windows name of a folder here: Wine maps the whole file system to Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
ours=$scratch/ours theirs=$scratch/theirs
prepare=$scratch/prepare.sh
cat >"$prepare" <<PREP
#!/usr/bin/env bash
set -e
rm -rf "\$1"
"$maker" make-tree "\$1" $files
sync
PREP
chmod +x "$prepare"

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
json=$scratch/pair.json
ours_times=() peer_times=() ratios=()
for ((i = 1; i <= pairs; ++i)); do
  # Quoted: hyperfine splits a command as a shell would, backslashes included.
  stage="wine $driver remove '$(windows_path "$ours")'"
  rmdir="wine $peer '$(windows_path "$theirs")'"
  if ((i % 2)); then
    hyperfine -N --runs 1 --style none --export-json "$json" \
      --prepare "$prepare $ours" --prepare "$prepare $theirs" "$stage" "$rmdir" >/dev/null 2>&1
    s=0 p=1
  else
    hyperfine -N --runs 1 --style none --export-json "$json" \
      --prepare "$prepare $theirs" --prepare "$prepare $ours" "$rmdir" "$stage" >/dev/null 2>&1
    s=1 p=0
  fi
  left_ours=$(find "$ours" -type f | wc -l) left_theirs=$( (find "$theirs" -type f 2>/dev/null || true) | wc -l)
  ((left_ours == 0 && left_theirs == 0)) || { echo "files left: ours $left_ours, peer $left_theirs" >&2; exit 1; }
  t_s=$(jq ".results[$s].mean" "$json") t_p=$(jq ".results[$p].mean" "$json")
  ours_times+=("$t_s") peer_times+=("$t_p")
  ratios+=("$(awk -v a="$t_s" -v b="$t_p" 'BEGIN {printf "%.4f", a / b}')")
  printf '  pair %d: stage %.3f s, RMDir /r %.3f s, ratio %s\n' "$i" "$t_s" "$t_p" "${ratios[-1]}"
done

echo "machine: nproc $(nproc), $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
  "$(uname -sr), $(wine --version), scratch on $(df -T "$scratch" | awk 'NR==2 {print $2}')"
printf 'median stage    : %.3f s\n' "$(printf '%s\n' "${ours_times[@]}" | median)"
printf 'median RMDir /r : %.3f s\n' "$(printf '%s\n' "${peer_times[@]}" | median)"
printf 'median ratio of %d paired runs (stage / RMDir /r): %.3f (target <= 0.5)\n' "$pairs" \
  "$(printf '%s\n' "${ratios[@]}" | median)"
