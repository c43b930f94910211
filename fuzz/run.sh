#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for a bounded time on a
# copy of its committed seed corpus, so that the seeds in the repository never grow. A finding
# is kept in the build folder (crash-*, a reproducer) and fails the script.
#   FUZZ_SECONDS: time per target (default 20).  FUZZ_BUILD_DIR: build folder (default build/fuzz).
#   FUZZ_SEED: the random seed (default 1, so that CI explores the same inputs on every run).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
build=${FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work="$build/corpus/$target"
  rm -rf "$work" && mkdir -p "$work" "$build/findings/$target"
  cp "$seeds"* "$work"/
  echo "== fuzz: $target (${seconds}s)"
  if ! "$build/fuzz/$target" "$work" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=1024 -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
       2>"$build/findings/$target.log"; then
    tail -40 "$build/findings/$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/findings/$target.log" || true
  fi
done
exit "$status"
