#!/usr/bin/env bash
# Builds and runs the game. Without a display, it runs under Xvfb and saves
# screenshots of what a person would have seen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$root/build/quillora" "$@"
else
  exec "$root/scripts/show-under-xvfb.sh" "$root/build/quillora" "$@"
fi
