#!/usr/bin/env bash
# Runs the program under a private Xvfb (for machines without a display) and
# saves screenshots of what a person would have seen: the splash's phases,
# then the game window. Usage: show-under-xvfb.sh PROGRAM [ARGUMENTS...]
# The screenshots go to build/screenshots-<date>-<time>/, named by the
# seconds since the program started, plus overview.png with all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: show-under-xvfb.sh PROGRAM [ARGUMENTS...]}
shift
width=1920 height=1080
folder="$root/build/screenshots-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$folder"

# The server picks a free display and writes its number to descriptor 3. It
# never resets: one that resets as its last client leaves (a screenshot)
# refuses the connections that come meanwhile.
exec 3< <(Xvfb -displayfd 1 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r -t 20 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

echo "running $program under Xvfb $DISPLAY (${width}x${height}); screenshots in $folder"
"$program" "$@" &
program_pid=$!
start=$(date +%s%3N)

shoot() {  # milliseconds-since-start label
  local at=$1 label=$2
  local wait=$((start + at - $(date +%s%3N)))
  if ((wait > 0)); then sleep "$((wait / 1000)).$(printf '%03d' $((wait % 1000)))"; fi
  if ! kill -0 "$program_pid" 2>/dev/null; then echo "the program has ended" >&2; return 1; fi
  local file
  file=$(printf '%s/%02d.%ds-%s.png' "$folder" $((at / 1000)) $((at % 1000 / 100)) "$label")
  import -window root "$file"
  echo "  $(basename "$file")"
}

shoot 400 logo-fading-in
shoot 1500 logo
shoot 2600 logo-fading-out
shoot 3400 warning-fading-in
shoot 4500 warning
shoot 5600 warning-fading-out
shoot 6500 game-window
shoot 10000 game-window
shoot 15000 game-window

# The system's close command to the game window, as a window manager sends it.
game=$(xdotool search --classname '^gameClass$' | head -n1 || true)
if [[ -n "$game" ]]; then
  node --input-type=module -e "
    const { sendCloseCommand } = await import('$root/tests/program/shell_support.mjs');
    await sendCloseCommand({ number: '$number' }, $game);"
fi
set +e
wait "$program_pid"
status=$?
set -e
program_pid=""
montage "$folder"/*s-*.png -tile 3x -geometry 640x360+4+4 -background '#333' "$folder/overview.png" 2>/dev/null || true
echo "the program ended with exit code $status; screenshots in $folder"
