#!/usr/bin/env bash
# Builds and runs every test: the native suite (unit, browser and
# program-level tests under Xvfb), the Windows build under Wine, and the
# fuzzers for a short bounded time.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1

status=0
step() {
  echo "=== $1"
  shift
  "$@" || { echo "=== FAILED: $*"; status=1; }
}

(cd "$root/tests/web" && npm install --no-audit --no-fund --loglevel=error) || exit 1
"$root/scripts/build.sh" || exit 1
step "native tests" ctest --test-dir "$root/build" -j"$(nproc)" --output-on-failure --timeout 900
[[ -x "$root/scripts/test-windows.sh" ]] && step "Windows tests under Wine" "$root/scripts/test-windows.sh"
[[ -x "$root/scripts/fuzz.sh" ]] && step "fuzzers" "$root/scripts/fuzz.sh"
exit $status
