#!/usr/bin/env bash
# Builds the program and the window tests with the address and undefined-behaviour checks into
# build-asan and runs the chosen tests there under a virtual X server; every finding stops the
# process it is in and is written to build-asan/sanitizer-logs/, which the summary lists.
#   scripts/sanitize.sh [ctest arguments ...]
#       (default: the repair road with a mesh of REPAIR_FACES faces, 2500000 unless given)
# TARGETS names the programs to build (default: the program and the window and journey tests);
# JOBS the build's parallel jobs (default 4, so that others keep cores).
#   scripts/sanitize.sh -R 'Journey|BusyDocumentWindowTest'
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD_DIR="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
TARGETS="${TARGETS:-strativo program_threads_left window_gl_tests journey_gl_tests}"
LOGS="$BUILD_DIR/sanitizer-logs"

# Leaks are left out: the toolkit and the OpenGL drivers keep what they made until the
# process ends, and the build runs programs of its own (the shipped examples). An allocation
# that does not fit fails as it does without the checks, for the tests that run out of memory
# on purpose; freed memory is filled, so that a use after free in the toolkit's own code,
# which the checks do not see, reads no pointer that still works.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:halt_on_error=1:max_free_fill_size=4096:log_path=$LOGS/asan}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:log_path=$LOGS/ubsan}"

install_missing_packages
ensure_test_locale
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
mkdir -p "$LOGS"
rm -f "$LOGS"/*
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCW_ADDRESS_SANITIZER=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target $TARGETS
rm -f "$LOGS"/*

export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
start_virtual_display 1280x1024x24
status=0
if [ $# -eq 0 ]; then
  # The test program itself, without the suite's time limit: the large mesh takes long here.
  export STRATIVO_TEST_REPAIR_FACES="${REPAIR_FACES:-2500000}"
  cd "$BUILD_DIR/app"
  run_tests_in_own_temp_folder ./window_gl_tests --gtest_filter='*MenusAndDialogsOpenAndCloseWhileARepairRuns' \
    || status=$?
else
  cd "$BUILD_DIR"
  run_tests_in_own_temp_folder ctest --output-on-failure "$@" || status=$?
fi
if compgen -G "$LOGS/*" >/dev/null; then
  echo "The sanitizers reported:" >&2
  for log in "$LOGS"/*; do
    echo "== $log" >&2
    grep -m3 -E 'ERROR|runtime error|SUMMARY' "$log" >&2 || true
  done
  [ "$status" -ne 0 ] || status=1
else
  echo "The sanitizers reported nothing."
fi
exit "$status"
