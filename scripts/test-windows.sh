#!/usr/bin/env bash
# The Windows target: cross-builds everything with MinGW-w64 into build-win/,
# runs the GoogleTest suite under Wine through CTest, then checks the splash
# of the real Quillora.exe on a virtual screen. The Wine prefix lives in
# build-win/wineprefix and is made on first use. Exits non-zero on failure.
# "scripts/test-windows.sh fake [mode ...]" runs only the program checks with
# the fake browser (the session and each fault mode, or the modes named;
# "session" names the normal one). "scripts/test-windows.sh relay" runs only
# the program checks with the real Chromium through the relay.
set -uo pipefail
only_fake=""
[[ "${1:-}" == fake ]] && { shift; only_fake="${*:-all}"; }
only_relay=""
[[ "${1:-}" == relay ]] && only_relay=1
# Whether a fake-browser run of that mode is wanted this time.
wanted() { [[ -z "$only_fake" || "$only_fake" == all || " $only_fake " == *" $1 "* ]]; }
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"

# shellcheck source=scripts/wine_session.sh
source "$root/scripts/wine_session.sh"

# Brightest channel value (0..1) and mean of a region of a screenshot.
region_max() { convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:; }
region_mean() { convert "$1" -crop "$2" +repage -format '%[fx:mean]' info:; }
is_zero() { awk -v v="$1" 'BEGIN { exit !(v == 0) }'; }
is_positive() { awk -v v="$1" -v m="${2:-0}" 'BEGIN { exit !(v > m) }'; }

# Counts a failed check named by $check_name in the caller's $failures.
check() { if "$@"; then :; else echo "FAIL: $check_name"; failures=$((failures + 1)); fi; }

# Runs a copy of the program (so its log lands in the folder given), or the
# program given in its own folder, takes screenshots of the logo, the warning
# and the game window after the splash into the folder, ends it with the
# system close command and checks exit code and log.
splash_check() {
  local folder=$1 exe=${2:-} failures=0
  rm -rf "$folder" && mkdir -p "$folder" || return 1
  if [[ -z "$exe" ]]; then
    cp "$build/Quillora.exe" "$folder/"
    exe="$folder/Quillora.exe"
  fi
  local logs
  logs="$(dirname "$exe")/logs"
  ( cd "$(dirname "$exe")" && exec timeout 60 "$wine" "$(basename "$exe")" --log >/dev/null 2>&1 ) &
  local program=$!
  # xdotool ends on an X error when a window goes while it searches (Wine's
  # short-lived windows do): it is asked again until the window shows.
  local window="" deadline=$((SECONDS + 60))
  while [[ -z "$window" && $SECONDS -lt $deadline ]]; do
    window=$(xdotool search --name '^Quillora$' 2>/dev/null | head -1)
    [[ -n "$window" ]] || sleep 0.2
  done
  if [[ -z "$window" ]]; then
    echo "FAIL: no game window within 60 s"
    xwininfo -root -tree | grep -i quillora
    cat "$logs"/*.log 2>/dev/null
    kill "$program" 2>/dev/null
    return 1
  fi
  local shown=$EPOCHREALTIME
  at() { sleep "$(awk -v s="$shown" -v now="$EPOCHREALTIME" -v t="$1" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"; }

  at 1.5; import -window root "$folder/logo.png"
  at 4.5; import -window root "$folder/warning.png"
  # The splash ends itself at 6 s; Wine under load may be late, so wait for
  # its window to go rather than for the clock.
  at 6.0
  for _ in $(seq 100); do
    (($(xwininfo -root -children | grep -c '"quillora.exe".* 1920x1080+0+0') <= 1)) && break
    sleep 0.1
  done
  sleep 0.3; import -window root "$folder/game-window.png"

  # 1920 x 1080: the logo (693 x 354) at (613, 363), the warning
  # (1400 x 998) at (260, 41), black all around; then only black.
  check_name="logo drawn inside its box"; check is_positive "$(region_mean "$folder/logo.png" 693x354+613+363)" 0.01
  check_name="black left of the logo"; check is_zero "$(region_max "$folder/logo.png" 613x1080+0+0)"
  check_name="black right of the logo"; check is_zero "$(region_max "$folder/logo.png" 614x1080+1306+0)"
  check_name="black above the logo"; check is_zero "$(region_max "$folder/logo.png" 1920x363+0+0)"
  check_name="black below the logo"; check is_zero "$(region_max "$folder/logo.png" 1920x363+0+717)"
  check_name="warning drawn inside its box"; check is_positive "$(region_mean "$folder/warning.png" 1400x998+260+41)" 0.01
  check_name="black left of the warning"; check is_zero "$(region_max "$folder/warning.png" 260x1080+0+0)"
  check_name="black right of the warning"; check is_zero "$(region_max "$folder/warning.png" 260x1080+1660+0)"
  check_name="black game window after the splash"; check is_zero "$(region_max "$folder/game-window.png" 1920x1080+0+0)"

  xdotool windowfocus "$window" 2>/dev/null; sleep 0.3; xdotool key alt+F4
  local code=0
  wait "$program" || code=$?
  check_name="exit code 0 after the close command (got $code)"; check test "$code" -eq 0

  local log
  log=$(ls "$logs"/session_*.log 2>/dev/null | head -1)
  check_name="session log written"; check test -n "$log"
  if [[ -n "$log" ]]; then
    check_name="log header"; check grep -q '\[SESSION\] developer mode: off; log: ' "$log"
    check_name="runtime missing line"; check grep -q 'HRESULT 0x80070002 (WebView2 Runtime not installed?)' "$log"
    check_name="session end line"; check grep -q '\[SESSION\] end. Duration .* s, unique shaders saved: 0' "$log"
  fi
  echo "screenshots: $folder"
  return $((failures > 0))
}

# The real program with the fake browser registered as Edge (an App Paths
# entry of the user in the test prefix; the fake's own switches reach it
# through its environment, as the shell passes only its own). $2 is the
# fake's mode ("" for a normal session), $3 a log line (extended regular
# expression) to wait for, $4 "self" when the run ends by itself (the page's
# window.close()), else it is ended by the close command once the line is
# there. Every run: exit 0, no fake browser left, data folder gone.
log_has() { grep -Eq -- "$2" "$1" 2>/dev/null; }
wait_for_log() {
  local logs=$1 pattern=$2
  for _ in $(seq 600); do
    log_has "$(ls "$logs"/session_*.log 2>/dev/null | head -1)" "$pattern" && return 0
    sleep 0.1
  done
  return 1
}
# During play the fake opens a tooltip, a menu and a second top-level
# window; the shell keeps the page's window, closes the second one, and
# keys sent through the X server (no click) reach the page, which knows it
# is in front; the browser's shortcuts never reach it. Counts failures in
# the caller's $failures.
fake_keys() { grep -a 'fake browser: key ' "$(ls "$1"/session_*.log 2>/dev/null | head -1)" 2>/dev/null | tr -d '\r'; }
play_windows_check() {
  local logs=$1
  check_name="windows: the fake opened its play windows"; check wait_for_log "$logs" 'fake browser: opened a tooltip, a menu and a second window'
  check_name="windows: the second window closed by the shell"; check wait_for_log "$logs" 'fake browser: second window closed'
  local page='reached the page \(document\.hasFocus\(\) true\); page window owned by gameClass, 1920x1080 at 0,0'
  local popups='tooltip 160x24 owned by Chrome_WidgetWin_1; menu 200x120 owned by Chrome_WidgetWin_1'
  xdotool key x
  check_name="windows: a key reaches the page in front, its pop-ups left as they are"
  check wait_for_log "$logs" "fake browser: key 0x58 $page, devicePixelRatio 1\.00; $popups"
  # The browser's shortcuts, then one more plain key: only the two plain
  # ones reach the page.
  xdotool key ctrl+w ctrl+F4 ctrl+n ctrl+t ctrl+Tab F5 F3 F6 F7 F10 F11 F12 shift+F5 shift+Escape alt+Left ctrl+shift+i
  xdotool key y
  check_name="windows: a key after the shortcuts reaches the page"; check wait_for_log "$logs" "fake browser: key 0x59 $page"
  import -window root "$folder/page.png"
  check_name="windows: the page's window shows over the game window"
  check is_positive "$(region_mean "$folder/page.png" 1920x1080+0+0)" 0.9
  local keys
  keys=$(fake_keys "$logs" | sed -E 's/.*fake browser: (key [^ ]*) .*/\1/' | tr '\n' ' ')
  check_name="windows: no shortcut reached the browser (keys it saw: ${keys:-none})"; check test "$keys" = 'key 0x58 key 0x59 '
}
# On a scaled display (Wine's LogPixels) the game window covers the screen
# at its real resolution, and so does the page's window over it, which tells
# the display's scale as its devicePixelRatio.
set_log_pixels() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$wineserver" -w
}
scaled_check() {
  local logs=$1 dpi=$2 ratio
  ratio=$(awk -v d="$dpi" 'BEGIN { printf "%.2f", d / 96 }')
  local geometry
  geometry=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  check_name="scaled-$dpi: the game window covers the screen (got $geometry)"; check test "$geometry" = 1920x1080
  xdotool key x
  check_name="scaled-$dpi: the page's window over the whole screen at devicePixelRatio $ratio"
  check wait_for_log "$logs" "fake browser: key 0x58 reached the page \\(document\\.hasFocus\\(\\) true\\); page window owned by gameClass, 1920x1080 at 0,0, devicePixelRatio ${ratio/./\\.}"
}
fake_session_check() {
  local folder=$1 mode=$2 line=$3 ending=$4 failures=0
  rm -rf "$folder" && mkdir -p "$folder" || return 1
  cp "$build/Quillora.exe" "$folder/"
  local logs="$folder/logs"
  local fake_args="--fake-assets=Z:${root//\//\\}\\assets"
  # The fake writes down when the close command came and when its window went.
  local order="$folder/order.txt"
  fake_args+=" --fake-record=Z:${order//\//\\}"
  [[ -n "$mode" ]] && fake_args+=" --fake-mode=$mode"
  local program_args=(--log)
  if [[ "$mode" == start-document ]]; then
    # A start document with a file beside it, both served from disk; the
    # tracks it does not have beside it come from the package.
    mkdir -p "$folder/site"
    printf '<!doctype html><title>beside</title><p>a start document</p>\n' >"$folder/site/index.html"
    printf '{"level": 1, "name": "from disk"}\n' >"$folder/site/level1.json"
    local site="Z:${folder//\//\\}\\site"
    fake_args+=" --fake-beside=$site --fake-fetch=level1.json"
    program_args+=("$site\\index.html")
  fi
  ( cd "$folder" && QUILLORA_FAKE_BROWSER_ARGS="$fake_args" exec timeout 90 "$wine" Quillora.exe "${program_args[@]}" >/dev/null 2>&1 ) &
  local program=$!
  local window=""
  # Searched again and again: a search fails when a window it looks at goes
  # meanwhile (the fake's own window may).
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Quillora$' 2>/dev/null | head -1)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  check_name="${mode:-session}: game window"; check test -n "$window"
  if [[ -z "$mode" ]]; then
    # The page's window is taken in while the splash plays, and stays under
    # it (the fake's window is white, the splash black around its picture).
    local splashes='"quillora.exe".* 1920x1080+0+0'
    for _ in $(seq 100); do
      (($(xwininfo -root -tree 2>/dev/null | grep -c '"fake_browser.exe".* 1920x1080+0+0') >= 1)) && break
      sleep 0.1
    done
    if (($(xwininfo -root -tree 2>/dev/null | grep -c "$splashes") >= 2)); then
      import -window root "$folder/splash-over-page.png"
      if (($(xwininfo -root -tree 2>/dev/null | grep -c "$splashes") >= 2)); then
        check_name="session: the splash shows over the page's window"
        check is_zero "$(region_max "$folder/splash-over-page.png" 613x1080+0+0)"
      fi
    fi
    # The page loads only after the splash: the browser runs for seconds.
    check_name="session: environment ready"; check wait_for_log "$logs" '\[WEBVIEW2\] environment ready'
    check_name="session: data folder there while the browser runs"; check test -n "$(data_folders)"
  fi
  check_name="${mode:-session}: log line /$line/"; check wait_for_log "$logs" "$line"
  [[ "$mode" == windows ]] && play_windows_check "$logs"
  [[ "$mode" == scaled-* ]] && scaled_check "$logs" "${mode#scaled-}"
  # Time for a second line, were it logged more than once.
  [[ "$mode" == no-window ]] && sleep 3
  # Its line comes before the splash shows: the close command waits for the
  # splash's end (6 s), well before the browser's 30 s limit.
  [[ "$mode" == silence-close ]] && sleep 8
  if [[ "$ending" == end-session ]]; then
    # A log-off: every top-level window is asked (WM_QUERYENDSESSION), then
    # told that the session ends (WM_ENDSESSION), after which a process may
    # be ended at any moment.
    timeout 30 "$wine" wineboot --end-session >/dev/null 2>&1
  elif [[ "$ending" != self && -n "$window" ]]; then
    # The close command after the splash, as a player gives it.
    for _ in $(seq 100); do
      (($(xwininfo -root -tree | grep -c '"quillora.exe".* 1920x1080+') <= 1)) && break
      sleep 0.1
    done
    # The page's window takes the activation on from the game window, which
    # then never counts as active for long.
    timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null; sleep 0.3; xdotool key alt+F4
  fi
  local closed=$EPOCHREALTIME code=0
  wait "$program" || code=$?
  if [[ "$mode" == silence-close ]]; then
    # Not at the first answer's limit (30 s), and no 3 s wait for a browser
    # that never answered to end by itself.
    local took
    took=$(awk -v a="$closed" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    check_name="silence-close: ended ${took} s after the close command"; check awk -v t="$took" 'BEGIN { exit !(t < 2.5) }'
  fi
  check_name="${mode:-session}: exit code 0 (got $code)"; check test "$code" -eq 0
  check_name="${mode:-session}: no fake browser left"; check test -z "$(fake_running && echo left)"
  check_name="${mode:-session}: data folder removed"; check test -z "$(data_folders)"
  local log
  log=$(ls "$logs"/session_*.log 2>/dev/null | head -1)
  check_name="${mode:-session}: session end line"; check log_has "$log" '\[SESSION\] end\. Duration'
  if [[ "$mode" == end-session ]]; then
    check_name="end-session: the session's end logged"; check log_has "$log" '\[SESSION\] the session is ending'
  fi
  if [[ " session start-document ignore-close no-window helpers-crash exit-once end-session " == *" ${mode:-session} "* ]]; then
    # A browser that came up is told to close before its window is destroyed
    # (by the page's close or the close command, whichever ended the run).
    local seen
    seen=$(tr -d '\r' <"$order" 2>/dev/null | tr '\n' ' ')
    check_name="${mode:-session}: Browser.close before the browser's window went (got: ${seen:-nothing})"
    check awk '/^Browser\.close$/ { closed = 1 } /^WM_DESTROY$/ && !closed { early = 1 } END { exit !(closed && !early) }' "$order"
  fi
  if [[ -z "$mode" ]]; then
    check_name="session: browser version from the fake's version resource"
    check log_has "$log" 'WebView2: runtime [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+'
    # The navigation waits for the splash (6 s after the window shows).
    local navigated
    navigated=$(tr -d '\r' <"$log" | grep -m1 '\[PAGE\] navigate$' | sed -E 's/.*\+ *([0-9.]+)s\].*/\1/')
    check_name="session: navigation after the splash (at ${navigated:-none} s)"
    check awk -v t="${navigated:-0}" 'BEGIN { exit !(t >= 5.5) }'
    check_name="session: m1.ogg served from the package"
    check log_has "$log" '\[RES\] exe  https://quillora\.invalid/m1\.ogg'
    for name in page m1.ogg m2.ogg m3.ogg m4.ogg m5.ogg; do
      check_name="session: the fake got $name as packaged (its page message)"
      check log_has "$log" "fake browser: $name 20[06] [0-9]+ bytes as packaged"
    done
  fi
  if [[ -z "$mode" || "$mode" == start-document ]]; then
    # The page's shader compile (as the hook script posts it): its source
    # in the shader folder under its hash and stage, a line in the log.
    check_name="${mode:-session}: shader compile logged"
    check log_has "$log" '\[SHADER\] FRAGMENT #5eed0f1a \(WebGL2\) compiled OK'
    check_name="${mode:-session}: shader source in the logs folder"
    check grep -qF 'gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0);' "$logs/shaders/5eed0f1a.frag"
  fi
  if [[ "$mode" == start-document ]]; then
    check_name="start-document: the file beside it served from disk"
    check log_has "$log" '\[RES\] disk https://quillora\.invalid/level1\.json '
    check_name="start-document: a track it lacks served from the package"
    check log_has "$log" '\[RES\] exe  https://quillora\.invalid/m1\.ogg '
    # (Documents are not logged by name: the fake tells what it got.)
    check_name="start-document: the fake got the document as on disk"
    check log_has "$log" 'fake browser: page 200 [0-9]+ bytes as on disk'
    check_name="start-document: the fake got level1.json as on disk"
    check log_has "$log" 'fake browser: level1\.json 200 [0-9]+ bytes as on disk'
    check_name="start-document: the fake got m5.ogg as packaged"
    check log_has "$log" 'fake browser: m5\.ogg 20[06] [0-9]+ bytes as packaged'
  fi
  if [[ "$mode" == silence-close ]]; then
    check_name="silence-close: no environment failure logged"; check test -z "$(grep 'WEBVIEW2 ERROR' "$log" 2>/dev/null)"
    check_name="silence-close: progress saved with no browser left running"
    check test -z "$(grep 'progress not saved' "$log" 2>/dev/null)"
  fi
  if [[ "$mode" == helpers-crash ]]; then
    # Known by their command lines: the GPU process and the lasting network
    # service are told, the decoder and the renderer are not watched.
    local kinds
    kinds=$(grep -o 'ERROR\] [A-Z].* (kind [0-9])' "$log" 2>/dev/null | sort | tr '\n' ';')
    check_name="helpers-crash: one GPU and one utility line (got: ${kinds:-none})"
    check test "$kinds" = 'ERROR] GPU PROCESS EXITED (video driver problem?) (kind 6);ERROR] UTILITY process exited (kind 4);'
  fi
  if [[ "$mode" == no-window ]]; then
    check_name="no-window: the page loaded without a window"; check log_has "$log" '\[PAGE\] navigation completed'
    check_name="no-window: the fake got the game document"; check log_has "$log" 'fake browser: page 200 [0-9]+ bytes as packaged'
    local missing
    missing=$(grep -c "\[WEBVIEW2 ERROR\] the browser's window could not be embedded" "$log" 2>/dev/null)
    check_name="no-window: the missing window logged once (got ${missing:-0})"; check test "${missing:-0}" -eq 1
  fi
  [[ $failures -gt 0 ]] && cat "$log" 2>/dev/null
  return $((failures > 0))
}

# The NSIS installer run silently: Quillora.exe under Program Files, the
# Start menu shortcut to it (so with its icon), the uninstaller registered;
# the installed program plays its splash and exits with 0 on the close
# command; the silent uninstall takes the files, the shortcut and the
# registry entry away again. The portable zip holds the program.
key_absent() { ! "$wine" reg query "$1" >/dev/null 2>&1; }
installer_check() {
  local failures=0
  local setup portable
  setup=$(ls "$build"/packages/quillora-*-win64-setup.exe 2>/dev/null | head -1)
  portable=$(ls "$build"/packages/quillora-*-win64-portable.zip 2>/dev/null | head -1)
  [[ -n "$setup" && -n "$portable" ]] || { echo "FAIL: no installer or portable zip"; return 1; }
  check_name="portable zip holds Quillora.exe"; check grep -q '/Quillora.exe$' <(unzip -Z1 "$portable")

  local programs="$WINEPREFIX/drive_c/Program Files/Quillora"
  local menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillora"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillora'
  # Wine mirrors Start menu shortcuts as desktop entries: into the build
  # tree, never into the menus of whoever runs the tests.
  local XDG_DATA_HOME="$build/wine-menus"
  export XDG_DATA_HOME
  "$wine" "$setup" /S
  "$wineserver" -w
  check_name="Quillora.exe under Program Files"; check test -f "$programs/Quillora.exe"
  check_name="Start menu shortcut to Quillora.exe"
  check grep -qF 'C:\Program Files\Quillora\Quillora.exe' <(strings -a "$menu/Quillora.lnk" 2>/dev/null)
  local entry
  entry=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')
  check_name="uninstaller registered"; check grep -qF '"C:\Program Files\Quillora\Uninstall.exe"' <<<"$entry"
  check_name="game icon in the uninstall entry"; check grep -qF 'C:\Program Files\Quillora\Quillora.exe' <<<"$entry"

  "$wineserver" -w
  splash_check "$build/installed-check" "$programs/Quillora.exe" || failures=$((failures + 1))

  "$wine" "$programs/Uninstall.exe" /S
  "$wineserver" -w
  check_name="uninstall removes the program folder"; check test ! -e "$programs"
  check_name="uninstall removes the shortcut"; check test ! -e "$menu"
  check_name="uninstall removes the registry entry"; check key_absent "$key"
  return $((failures > 0))
}

echo "--- cross build (at ${SECONDS} s)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORA_WERROR=ON >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" || exit 1

start_wine_session || exit 1
# shellcheck source=tests/chromium_relay/relay_checks.sh
source "$root/tests/chromium_relay/relay_checks.sh"
if [[ -n "$only_relay" ]]; then
  echo "--- Quillora.exe under Wine with the real Chromium through the relay (at ${SECONDS} s)"
  relay_checks
  exit $?
fi

status=0
if [[ -z "$only_fake" ]]; then
  echo "--- unit tests under Wine (at ${SECONDS} s)"
  ctest --test-dir "$build" --output-on-failure --timeout 400 || status=1

  # Start the program on a Wine of its own, not on what the tests left.
  "$wineserver" -w
  echo "--- Quillora.exe under Wine: splash, close command, log (at ${SECONDS} s)"
  splash_check "$build/program-check" || status=1
  # The splash at the screen's real resolution on scaled displays too.
  for dpi in 120 144 192; do
    set_log_pixels "$dpi"
    echo "--- the splash at LogPixels $dpi (at ${SECONDS} s)"
    splash_check "$build/program-check-$dpi" || status=1
  done
  set_log_pixels 96
fi
"$wineserver" -w
echo "--- Quillora.exe under Wine with the fake browser as Edge: session and fault modes (at ${SECONDS} s)"
# A window manager hands the keyboard on when the fake's own window goes.
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
"$wine" reg add "$edge_key" /ve /d "$(fake_windows_path)" /f >/dev/null 2>&1
wanted session && { fake_session_check "$build/fake-session" "" '\[PAGE\] navigation completed' self || status=1; }
not_ready='\[WEBVIEW2 ERROR\] environment creation failed, HRESULT 0x80004005'
while IFS='|' read -r mode line ending; do
  wanted "$mode" || continue
  "$wineserver" -w
  fake_session_check "$build/fake-$mode" "$mode" "$line" "$ending" || status=1
done <<EOF
exit-at-once|$not_ready|close
garbage|$not_ready|close
silence|\\[WEBVIEW2 ERROR\\] environment creation failed, HRESULT 0x800705B4|close
close-mid-message|$not_ready|close
ignore-close|\\[PAGE\\] navigation completed|self
no-window|\\[WEBVIEW2 ERROR\\] the browser's window could not be embedded|close
start-document|\\[PAGE\\] navigation completed|self
silence-close|\\[SESSION\\] developer mode|close
helpers-crash|\\[WEBVIEW2 ERROR\\] UTILITY process exited \\(kind 4\\)|close
windows|\\[PAGE\\] navigation completed|close
exit-once|\\[PAGE\\] navigation completed|self
end-session|\\[PAGE\\] navigation completed|end-session
EOF
for dpi in 120 144 192; do
  wanted "scaled-$dpi" || continue
  "$wineserver" -w
  set_log_pixels "$dpi"
  fake_session_check "$build/fake-scaled-$dpi" "scaled-$dpi" '\[PAGE\] navigation completed' close || status=1
  set_log_pixels 96
done
"$wine" reg delete "$edge_key" /f >/dev/null 2>&1
kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
"$wineserver" -w
[[ -n "$only_fake" ]] && { echo "--- done in ${SECONDS} s"; exit $status; }
echo "--- Quillora.exe under Wine with the real Chromium through the relay: session, progress (at ${SECONDS} s)"
relay_checks || status=1
"$wineserver" -w
echo "--- packages: installer and portable zip, silent install, run, silent uninstall (at ${SECONDS} s)"
"$root/tests/packaging/build-packages.sh" "$build" >/dev/null && installer_check || status=1
echo "--- done in ${SECONDS} s"
exit $status
