#!/usr/bin/env bash
# Prints which product folders include which (folder -> folders it includes)
# and fails on a break of the layout's rules:
# - an include that points up the layers
#     base <- content, page, diagnostics <- browser <- shell
#   or, inside browser/devtools/, up its rooms
#     wire <- process <- protocol <- the entry points (devtools/ itself);
# - platform code outside its platform folder: in the product, a file named
#   *_linux.* lives in a linux/ folder, *_x11.* in an x11/ folder, *_win32.*
#   in a win32/ folder, and X11 or Cairo headers appear only in x11/ folders,
#   Win32 headers only in win32/ folders (tests, benchmarks and fuzzers may
#   also name their platform by suffix);
# - two product source files with the same name.
# Usage: check-layers.sh [source root], by default this repository.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1

declare -A rank=([base]=0 [content]=1 [page]=1 [diagnostics]=1 [browser]=2 [shell]=3)
folders=(base content page diagnostics browser shell)

is_platform_file() {
  [[ "$1" == */x11/* || "$1" == */win32/* || "$1" == */linux/* || "$1" =~ _(linux|x11|win32)(_test|_bench)?\.(cpp|h)$ ]]
}

# The DevTools layer's rooms, lowest first; the entry points sit on top.
declare -A room_rank=([wire]=0 [process]=1 [protocol]=2)
room_of() {
  local rest=${1#browser/devtools/}
  [[ "$rest" == "$1" ]] && { echo ""; return; }
  local room=${rest%%/*}
  [[ -n "${room_rank[$room]+x}" ]] && echo "$room" || echo entry
}
room_level() { [[ "$1" == entry ]] && echo 3 || echo "${room_rank[$1]}"; }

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
  file_room=$(room_of "$file")
  [[ -n "$file_room" ]] || continue
  while IFS= read -r included; do
    to_room=$(room_of "$included")
    [[ -n "$to_room" ]] || continue
    if (($(room_level "$to_room") > $(room_level "$file_room"))); then
      echo "upward include inside browser/devtools: $file ($file_room) includes $included ($to_room)"
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

# Platform files of the product in their platform folders, and every name
# once.
declare -A seen=()
while IFS= read -r file; do
  name=${file##*/}
  if [[ -n "${seen[$name]+x}" ]]; then
    echo "one name for two files: ${seen[$name]} and $file"
    status=1
  fi
  seen[$name]=$file
  for platform in linux x11 win32; do
    if [[ "$name" =~ _${platform}\.(cpp|h)$ && "$file" != */${platform}/* ]]; then
      echo "platform file outside a ${platform}/ folder: $file"
      status=1
    fi
  done
  if grep -qiE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(X11/|cairo)' "$file" && [[ "$file" != */x11/* ]]; then
    echo "X11 or Cairo header outside an x11/ folder: $file"
    status=1
  fi
done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.js' \) 2>/dev/null | sort)

# Platform headers: the product, its tests, benchmarks and fuzzers but the
# platform files.
platform_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(X11/|cairo|windows\.h|winuser\.h|shlwapi\.h|shellapi\.h|shlobj\.h|objbase\.h|ole2\.h|objidl\.h|gdiplus|dxgi|d3d|wrl|unknwn\.h|psapi\.h|tlhelp32\.h|dbghelp\.h|winreg\.h|commctrl\.h|powrprof\.h)'
while IFS= read -r file; do
  is_platform_file "$file" && continue
  while IFS= read -r line; do
    echo "platform header outside platform code: $file: $line"
    status=1
  done < <(grep -iE "$platform_headers" "$file")
done < <(find "${folders[@]}" tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' 2>/dev/null | sort)

echo "folder -> folders it includes"
for from in "${folders[@]}"; do
  [[ -d "$from" ]] || continue
  targets=$(tr ' ' '\n' <<<"${edges[$from]:-}" | sed '/^$/d' | sort -u | tr '\n' ' ')
  echo "  $from -> ${targets:-(nothing)}"
done
((status == 0)) && echo "layers: ok" || echo "layers: FAILED"
exit $status
