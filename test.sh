#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; arguments go to ctest.
# The whole run goes under a virtual X server so that tests labelled "gl" find one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
install_missing_packages
ensure_test_locale
build_all
cd "$BUILD_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
start_virtual_display 1280x1024x24
ctest --output-on-failure -j "$(nproc)" "$@"
