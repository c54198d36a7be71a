#!/usr/bin/env bash
# Searches schedules of printer-link faults beyond the seeds CI runs: each schedule drawn from
# a seed drives the connection layer against the simulated printer and checks what the printer
# holds, what reached it in which state, and what the user was told.
#   scripts/explore_faults.sh [seed-count] [seconds]     (default: 0 = no limit, 600 s)
# PARALLEL processes (default 2) search seed ranges of their own, from FIRST (default 1000)
# on. A failing seed is printed with its schedule and what it did; keep it as a row of the
# test's seeds once its fault is mended.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
COUNT="${1:-0}"
SECONDS_LIMIT="${2:-600}"
PARALLEL="${PARALLEL:-2}"
FIRST="${FIRST:-1000}"

cmake --build "$BUILD" -j "${JOBS:-3}" --target appback_tests >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/explore-faults-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
per=$(( COUNT > 0 ? (COUNT + PARALLEL - 1) / PARALLEL : 0 ))
pids=()
for ((i = 0; i < PARALLEL; ++i)); do
  mkdir -p "$work/$i"
  (cd "$work/$i" && TMPDIR="$work/$i" FAULT_EXPLORER_SEEDS="$per" FAULT_EXPLORER_SECONDS="$SECONDS_LIMIT" \
     FAULT_EXPLORER_FIRST=$(( FIRST + i * 1000000 )) \
     "$BUILD/app/appback_tests" --gtest_filter='FaultExplorerSearch.Long' >"$work/log$i.txt" 2>&1) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
total=0
for ((i = 0; i < PARALLEL; ++i)); do
  n=$(grep -o 'SCHEDULES RUN [0-9]*' "$work/log$i.txt" | grep -o '[0-9]*$' || echo 0)
  total=$(( total + ${n:-0} ))
done
echo "schedules run: $total"
if grep -q 'FAILING SEED' "$work"/log*.txt; then
  echo "failing seeds, each with the first check it failed:"
  grep -h 'FAILING SEED' "$work"/log*.txt | sed 's/^FAILING SEED /  /' | sort -n
  echo
  echo "Their schedules and what they did:"
  grep -h -v '^\[\|SCHEDULES RUN\|FAILING SEED' "$work"/log*.txt
  exit 1
fi
[ "$status" -eq 0 ] || { cat "$work"/log*.txt; exit 1; }
echo "no schedule failed"
