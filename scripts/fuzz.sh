#!/usr/bin/env bash
# Builds the fuzzers (clang, address and undefined-behaviour checks) into build-fuzz and runs
# each for the given number of seconds, at most PARALLEL at a time, one job each.
#   scripts/fuzz.sh [seconds per harness] [harness ...]      (default: 600 s, every harness)
# Each harness starts from fuzz/corpus/<name> and grows a working corpus in
# build-fuzz/fuzz-work/<name>; a crash leaves its input there as crash-* (copy it into
# fuzz/regressions/<name>/ once it is fixed, so the replay test keeps it). The summary at the
# end gives each harness's result and how long it ran. FUZZ_ARGS adds libFuzzer options, e.g.
# FUZZ_ARGS="-fork=1 -ignore_crashes=1" to go on past a known crash.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-600}"
shift || true
PARALLEL="${PARALLEL:-3}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCW_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in "$ROOT"/fuzz/harness_*.cpp; do
    n="$(basename "$f" .cpp)"
    harnesses+=("${n#harness_}")
  done
fi
cmake --build "$BUILD" -j "${JOBS:-4}" --target "${harnesses[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_one() {
  local name="$1" work="$BUILD/fuzz-work/$1"
  mkdir -p "$work/corpus"
  local start end status
  start=$(date +%s)
  status=clean
  (cd "$work" && "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=25 \
    -max_len=65536 -print_final_stats=1 ${FUZZ_ARGS:-} "$work/corpus" "$ROOT/fuzz/corpus/$name" >"$work/log.txt" 2>&1) || status=FAILED
  end=$(date +%s)
  echo "$name $status $((end - start))s $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$') runs" \
    >"$work/summary.txt"
}

running=0
for name in "${harnesses[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
echo "harness result duration inputs"
for name in "${harnesses[@]}"; do cat "$BUILD/fuzz-work/$name/summary.txt"; done
! grep -q FAILED "$BUILD"/fuzz-work/*/summary.txt
