#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the core instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer on) and runs each one for a
# bounded short time. Fails when any target finds a crash, a leak or a broken
# property.
#
#   scripts/fuzz.sh [seconds per target, default 20]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${1:-20}"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DQUILLORA_FUZZ=ON -DQUILLORA_TESTS=OFF -DQUILLORA_BENCH=OFF >/dev/null || exit 1

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for target in "${targets[@]}"; do
  corpus="$work/$target/corpus"
  mkdir -p "$corpus" "$work/$target/artifacts"
  echo "=== $target (${seconds}s)"
  if QUILLORA_FUZZ_SANDBOX="$work/$target/sandbox" \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/$target/artifacts/" \
       "$corpus" >"$work/$target/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$work/$target/log" | tr '\n' ' '
    echo
  else
    echo "=== $target FAILED:"
    tail -n 60 "$work/$target/log"
    mkdir -p "$build/artifacts/$target"
    cp "$work/$target/artifacts/"* "$build/artifacts/$target/" 2>/dev/null &&
      echo "reproducer kept in $build/artifacts/$target/"
    status=1
  fi
done
exit $status
