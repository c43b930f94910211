#!/usr/bin/env bash
# Times the file-removal stage against `rm -rf` on two copies of the same tree of 100,000 files
# in 1,000 folders (three levels deep), in paired runs, and measures the stage's peak memory
# above an idle run of the same driver.
#
#   bench/remove_files.sh [PAIRS]      (default 11 pairs; BENCH_DIR picks the scratch folder)
#
# Needs hyperfine, jq and GNU time (/usr/bin/time).
set -euo pipefail

pairs=${1:-11}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD:-$source_dir/build/bench}
# tmpfs by default: on a disk the deletions wait for the journal (and for discard, where the
# file system is mounted with it), which swamps the difference that the program makes.
if [ -z "${BENCH_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_DIR=/dev/shm/larkvane-bench; fi
scratch=${BENCH_DIR:-${TMPDIR:-/tmp}/larkvane-bench}

for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLARKVANE_GUI=OFF -DLARKVANE_TESTS=OFF -DLARKVANE_BENCH=ON >/dev/null
cmake --build "$build_dir" --target remove_files_bench >/dev/null
driver=$build_dir/bench/remove_files_bench

mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
tree_a=$scratch/stage
tree_b=$scratch/rm

# A fresh tree, written out, so that both sides start from the same state of the disk.
prepare=$scratch/prepare.sh
cat >"$prepare" <<PREP
#!/usr/bin/env bash
set -e
rm -rf "\$1"
"$driver" make-tree "\$1"
sync
PREP
chmod +x "$prepare"

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# Wall time, and processor time (user + system), which a busy machine disturbs less.
wall() { jq ".results[$1].mean" "$json"; }
cpu() { jq ".results[$1] | .user + .system" "$json"; }

stage_times=() rm_times=() ratios=() cpu_ratios=()
for ((i = 1; i <= pairs; ++i)); do
  json=$scratch/pair.json
  # Alternate which side goes first, so that drift of the machine falls on both alike.
  if ((i % 2)); then
    hyperfine -N --runs 1 --style none --export-json "$json" \
      --prepare "$prepare $tree_a" --prepare "$prepare $tree_b" \
      "$driver remove $tree_a" "rm -rf $tree_b" >/dev/null 2>&1
    first=stage
  else
    hyperfine -N --runs 1 --style none --export-json "$json" \
      --prepare "$prepare $tree_b" --prepare "$prepare $tree_a" \
      "rm -rf $tree_b" "$driver remove $tree_a" >/dev/null 2>&1
    first=rm
  fi
  if [ "$first" = stage ]; then s=0 r=1; else s=1 r=0; fi
  stage=$(wall $s) rm=$(wall $r) stage_cpu=$(cpu $s) rm_cpu=$(cpu $r)
  ratio=$(awk -v a="$stage" -v b="$rm" 'BEGIN {printf "%.4f", a / b}')
  cpu_ratio=$(awk -v a="$stage_cpu" -v b="$rm_cpu" 'BEGIN {printf "%.4f", a / b}')
  printf 'pair %2d: stage %.3f s, rm -rf %.3f s, ratio %s (processor time ratio %s)\n' \
    "$i" "$stage" "$rm" "$ratio" "$cpu_ratio"
  stage_times+=("$stage") rm_times+=("$rm") ratios+=("$ratio") cpu_ratios+=("$cpu_ratio")
done

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
"$prepare" "$tree_a"
idle=$(peak_kib "$driver" idle "$tree_a")
stage_peak=$(peak_kib "$driver" remove "$tree_a")

echo
printf 'median stage  : %.3f s\n' "$(printf '%s\n' "${stage_times[@]}" | median)"
printf 'median rm -rf : %.3f s\n' "$(printf '%s\n' "${rm_times[@]}" | median)"
printf 'median ratio of %d paired runs: %.3f (target <= 1.15)\n' "$pairs" \
  "$(printf '%s\n' "${ratios[@]}" | median)"
printf 'median processor-time ratio: %.3f\n' "$(printf '%s\n' "${cpu_ratios[@]}" | median)"
printf 'peak RSS: idle %d KiB, stage %d KiB, above idle %.2f MiB (target <= 24)\n' \
  "$idle" "$stage_peak" "$(awk -v a="$stage_peak" -v b="$idle" 'BEGIN {print (a - b) / 1024}')"
