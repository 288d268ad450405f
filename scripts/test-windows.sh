#!/usr/bin/env bash
# The Windows target: cross-builds everything with MinGW-w64 into build-win/,
# runs the GoogleTest suite under Wine through CTest, then checks the splash
# of the real Quillora.exe on a virtual screen. The Wine prefix lives in
# build-win/wineprefix and is made on first use. Exits non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers (they would ask on screen); nothing needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ -x "$wine" ]] || wine=$(command -v wine)
export WINELOADER="$wine"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

xvfb_pid=""
cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  "$wineserver" -w >/dev/null 2>&1
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

echo "--- cross build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" || exit 1

# Windows are real X windows under Wine: without a display of our own, a
# virtual screen of the usual size.
if [[ -z "${DISPLAY:-}" ]]; then
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$numberfile" ]] && break; sleep 0.1; done
  number=$(tr -dc 0-9 <"$numberfile")
  rm -f "$numberfile"
  [[ -n "$number" ]] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$number"
fi

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "--- making the Wine prefix"
  mkdir -p "$WINEPREFIX"
  timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
  "$wineserver" -w
fi
# A crash must end the process quietly instead of waiting on a crash dialog.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

status=0
echo "--- unit tests under Wine"
ctest --test-dir "$build" --output-on-failure --timeout 900 || status=1

if [[ -x "$root/scripts/wine-splash-check.sh" ]]; then
  echo "--- splash of Quillora.exe under Wine"
  "$root/scripts/wine-splash-check.sh" "$build/Quillora.exe" "$build/splash-shots" || status=1
fi
exit $status
