#!/usr/bin/env bash
# Builds and runs every test: the native suite (unit, browser and
# program-level tests under Xvfb, the Debian package), the Windows build and
# its installer under Wine, and the fuzzers for a short bounded time. The
# browser tests' npm packages come from the CTest fixture web.npm_packages.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1

status=0
passed=0
failed=0
results=$(mktemp)
trap 'rm -f "$results"' EXIT

step() {
  echo "=== $1"
  shift
  "$@" || { echo "=== FAILED: $*"; status=1; }
}

# CTest's own summary line gives the counts of both suites.
count() {
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$results" | tail -n 1)
  [[ -n "$line" ]] || return 0
  local bad total
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  : >"$results"
}

native_tests() {
  ctest --test-dir "$root/build" -j"$(nproc)" --output-on-failure --timeout 900 | tee "$results"
  return "${PIPESTATUS[0]}"
}
windows_tests() {
  "$root/scripts/test-windows.sh" | tee "$results"
  return "${PIPESTATUS[0]}"
}

"$root/scripts/build.sh" -DQUILLORA_WERROR=ON || exit 1

step "native tests" native_tests
count
step "Windows tests under Wine" windows_tests
count
step "fuzzers" "$root/scripts/fuzz.sh"
echo "summary: $passed passed, $failed failed"
exit $status
