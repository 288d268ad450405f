#!/usr/bin/env bash
# Builds the platform's packages from a configured and built tree with CPack:
# build-packages.sh <build dir>. The packages land in <build dir>/packages.
set -euo pipefail
build=$1
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >"$build/packages.log" 2>&1 \
  || { cat "$build/packages.log"; exit 1; }
rm -rf "$build/packages/_CPack_Packages"
ls -l "$build/packages"
