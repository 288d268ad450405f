#!/usr/bin/env bash
# Applies .clang-format to every tracked C++ file (or to the files given).
# --check only lists the files it would change and fails if there are any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
if (($# == 0)); then
  mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:tests/web/node_modules/*')
else
  files=("$@")
fi
if ((check)); then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
