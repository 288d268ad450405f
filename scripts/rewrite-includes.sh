#!/usr/bin/env bash
# Rewrites include lines (and CMake source paths given relative to the root)
# from the folder layout before the foundation folder to today's. Safe to run
# again: every rule maps an old path that no longer exists. With no
# arguments it rewrites every tracked C++ file; else the files given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# old path -> new path
table='
shell/text.h base/text.h
shell/format.h base/format.h
shell/os.h base/os.h
shell/main_loop.h base/main_loop.h
content/byte_stream.h base/byte_stream.h
content/com_stream_win32.h base/win32/com_stream_win32.h
shell/game_window.h browser/game_window.h
shell/x11/splash_drawing.h tests/support/splash_drawing_linux.h
shell/x11/x11_screen.h base/x11/x11_screen.h
content/file_beneath.h base/file_beneath.h
content/file_beneath_linux.h base/linux/file_beneath_linux.h
'

script=""
while read -r old new; do
  [[ -n "$old" ]] || continue
  script+="s|#include \"${old//./\\.}\"|#include \"$new\"|;"
done <<<"$table"

if (($# == 0)); then
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.mm')
else
  files=("$@")
fi
((${#files[@]} > 0)) && sed -i -e "$script" "${files[@]}"
exit 0
