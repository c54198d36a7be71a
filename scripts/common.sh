# Shared by run.sh and test.sh: install what is missing, then configure and build.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  local pkg
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$ROOT/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The tests read numbers under a comma-decimal locale; a fresh machine has none generated.
ensure_test_locale() {
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
}

build_all() {
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Starts a virtual X server on a display number the server itself finds free (so that runs
# side by side never share or lose one), exports DISPLAY and stops the server on exit.
# Without -noreset the server resets whenever its last client leaves and refuses the clients
# that connect meanwhile: tests run in parallel would fail by chance.
start_virtual_display() {
  local screen="$1" number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  trap 'kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null; rm -f "'"$number_file"'"' EXIT
  for _ in $(seq 200); do
    [ -s "$number_file" ] && break
    kill -0 "$VIRTUAL_DISPLAY_PID" 2>/dev/null || { echo "the virtual X server did not start" >&2; return 1; }
    sleep 0.05
  done
  [ -s "$number_file" ] || { echo "the virtual X server gave no display number" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$number_file")"
}

# Runs the command with TMPDIR set to a fresh folder, then fails, naming them, when files were
# left in it, and removes the folder either way. Keeps the command's own failure first.
run_tests_in_own_temp_folder() {
  local tmp status=0 left
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/strativo-tests-XXXXXX")"
  TMPDIR="$tmp" "$@" || status=$?
  left="$(cd "$tmp" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||' | sort)"
  rm -rf "$tmp"
  if [ -n "$left" ]; then
    echo "The tests left these in their temporary folder:" >&2
    echo "$left" | sed 's/^/  /' >&2
    [ "$status" -ne 0 ] || status=1
  fi
  return "$status"
}
