#!/usr/bin/env bash
# Prints which product folders include which (folder -> folders it includes)
# and fails on an include that points up the layers
#   base <- content, page, diagnostics <- browser <- shell
# or on an X11 or Win32 header included outside a platform folder (x11/,
# win32/) or a platform file (*_linux.*, *_win32.*). Usage: check-layers.sh
# [source root], by default this repository.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1

declare -A rank=([base]=0 [content]=1 [page]=1 [diagnostics]=1 [browser]=2 [shell]=3)
folders=(base content page diagnostics browser shell)

is_platform_file() {
  [[ "$1" == */x11/* || "$1" == */win32/* || "$1" =~ _(linux|win32)(_test)?\.(cpp|h)$ ]]
}

status=0
declare -A edges=()
while IFS= read -r file; do
  from=${file%%/*}
  [[ -n "${rank[$from]+x}" ]] || continue
  while IFS= read -r included; do
    to=${included%%/*}
    [[ -n "${rank[$to]+x}" && "$to" != "$from" ]] || continue
    edges[$from]+=" $to"
    if ((rank[$to] > rank[$from])); then
      echo "upward include: $file includes $included"
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

# Platform headers: the product, its tests and fuzzers (the benchmarks are
# native only) but the platform files.
platform_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(X11/|cairo|windows\.h|winuser\.h|shlwapi\.h|shellapi\.h|shlobj\.h|objbase\.h|ole2\.h|objidl\.h|gdiplus|dxgi|d3d|wrl|unknwn\.h|psapi\.h|tlhelp32\.h|dbghelp\.h|winreg\.h|commctrl\.h|powrprof\.h)'
while IFS= read -r file; do
  is_platform_file "$file" && continue
  while IFS= read -r line; do
    echo "platform header outside platform code: $file: $line"
    status=1
  done < <(grep -iE "$platform_headers" "$file")
done < <(find "${folders[@]}" tests fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' 2>/dev/null | sort)

echo "folder -> folders it includes"
for from in "${folders[@]}"; do
  [[ -d "$from" ]] || continue
  targets=$(tr ' ' '\n' <<<"${edges[$from]:-}" | sed '/^$/d' | sort -u | tr '\n' ' ')
  echo "  $from -> ${targets:-(nothing)}"
done
((status == 0)) && echo "layers: ok" || echo "layers: FAILED"
exit $status
