# What the Windows test and bench scripts share, sourced after $root and
# $build are set: the Wine environment with its prefix in build-win/, a
# virtual screen of our own, the fake browser's registration as Edge. The
# session's Wine and Xvfb end with the script.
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

# The fake browser registered as Edge: an App Paths entry of the user in
# the test prefix (the shell finds Edge there).
edge_key='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
fake_windows_path() { local p="$build/tests/fake_browser/fake_browser.exe"; echo "Z:${p//\//\\}"; }
fake_running() { ps -eo args | grep -iF "$(fake_windows_path)" | grep -vq grep; }
data_folders() { find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name 'gameData*' 2>/dev/null; }

# Windows are real X windows under Wine. They go to a virtual screen of our
# own, of a known size, never onto the desktop of whoever runs the tests.
start_wine_session() {
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$numberfile" ]] && break; sleep 0.1; done
  number=$(tr -dc 0-9 <"$numberfile")
  rm -f "$numberfile"
  [[ -n "$number" ]] || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=":$number"

  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "--- making the Wine prefix (at ${SECONDS} s)"
    mkdir -p "$WINEPREFIX"
    timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; return 1; }
    "$wineserver" -w
  fi
  # An unhandled exception (the crash tests fault on purpose) starts the
  # debugger named here; Wine's own winedbg can hang in it or take the
  # wineserver down with it. A name that starts nothing ends the faulting
  # process at once with its exception code, as Windows does with no debugger.
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d 'no-debugger' /f >/dev/null 2>&1
  "$wineserver" -w
}
