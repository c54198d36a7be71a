#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application with the given files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
install_missing_packages
build_all
APP="$BUILD_DIR/app/strativo"
if [ ! -x "$APP" ]; then
  echo "Built the libraries and tests; the application program is not part of this build yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display 1600x1000x24
  "$APP" "$@"
  exit
fi
exec "$APP" "$@"
