#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; arguments go to ctest.
# The whole run goes under a virtual X server so that tests labelled "gl" find one.
# The tests get a temporary folder of their own; whatever is left in it at the end fails the
# run, named, and is then removed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
install_missing_packages
ensure_test_locale
build_all
cd "$BUILD_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
start_virtual_display 1280x1024x24
run_tests_in_own_temp_folder ctest --output-on-failure -j "$(nproc)" "$@"
