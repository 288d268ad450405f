# Program checks of the Windows program against the real Chromium through
# the relay, sourced by scripts/test-windows.sh (which gives check,
# log_has and wait_for_log). Each run: exit 0, no stand-in, Chromium or
# helper left, data folder gone. The Chromium window is a Linux X window
# that the Windows embedder cannot find: one line says so, as designed.
# shellcheck source=tests/chromium_relay/relay.sh
source "$root/tests/chromium_relay/relay.sh"

relay_log() { ls "$1"/logs/session_*.log 2>/dev/null | head -1; }
# The log's entry lines, without the byte order mark and the CRs.
relay_entries() { tr -d '\r' <"$1" 2>/dev/null | sed '1s/^\xEF\xBB\xBF//' | grep -E '^\[[0-9:.]+ \+ *[0-9.]+s\] '; }
# grep reads to the end (no -q): an early exit would end tr by SIGPIPE, which
# pipefail counts as a failure.
relay_has() { tr -d '\r' <"$1" 2>/dev/null | grep -E -- "$2" >/dev/null; }

# A local process that does not know the token: the helper closes its
# connection at once (an end of input, or a reset when bytes were still
# on their way) and waits on for the stand-in.
relay_stranger_refused() {
  local folder=$1 fd code=0
  exec {fd}<>"/dev/tcp/127.0.0.1/$QUILLORA_RELAY_PORT" || return 1
  printf '%s\n\0\0\0\0' "$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')" >&"$fd"
  timeout 5 cat <&"$fd" >/dev/null 2>&1 || code=$?
  exec {fd}>&-
  # 124: still open after 5 s.
  [[ $code -ne 124 ]] && grep -q 'refused a peer: wrong token' "$folder/relay.log"
}

# Starts the helper and Quillora.exe --log (with the arguments given) in a
# copy in the folder (made empty by the caller); sets relay_program and
# relay_window.
relay_start_run() {
  local folder=$1
  shift
  mkdir -p "$folder" && cp "$build/Quillora.exe" "$folder/"
  start_relay "$folder" trace || { echo "FAIL: the relay helper did not start"; cat "$folder/relay.log"; return 1; }
  check_name="relay: a peer without the token refused"; check relay_stranger_refused "$folder"
  ( cd "$folder" && exec timeout 120 "$wine" Quillora.exe --log "$@" >/dev/null 2>&1 ) &
  relay_program=$!
  relay_window=""
  for _ in $(seq 600); do
    relay_window=$(xdotool search --name '^Quillora$' 2>/dev/null | head -1)
    [[ -n "$relay_window" ]] && break
    sleep 0.1
  done
}

# The close command to the game window, then the common end checks of the run.
relay_close_and_check() {
  local folder=$1 name=$2
  if [[ -n "$relay_window" ]]; then
    # The Chromium window is a top-level window of its own: the game
    # window is made the active one, so that Alt+F4 is the game's.
    for _ in 1 2 3 4 5; do
      xdotool windowactivate --sync "$relay_window" 2>/dev/null
      sleep 0.3
      [[ "$(xdotool getactivewindow 2>/dev/null)" == "$relay_window" ]] && break
    done
    xdotool key alt+F4
  fi
  local code=0
  wait "$relay_program" || code=$?
  check_name="$name: exit code 0 (got $code)"; check test "$code" -eq 0
  check_name="$name: the helper ended with its browser"; check end_relay
  local left
  left=$(relay_left)
  check_name="$name: no stand-in or Chromium process left${left:+ (left: $left)}"; check test -z "$left"
  check_name="$name: data folder removed"; check test -z "$(data_folders)"
  check_name="$name: session end line"; check relay_has "$(relay_log "$folder")" '\[SESSION\] end\. Duration'
}

# The game from the package, as a player starts it: every class of log
# line, a killed renderer, the close command.
relay_session_check() {
  local folder="$build/relay-session" failures=0 version
  version=$(chromium_version)
  rm -rf "$folder"
  relay_start_run "$folder" || return 1
  local logs="$folder/logs"
  check_name="relay session: game window"; check test -n "$relay_window"
  check_name="relay session: frame statistics"; check wait_for_log "$logs" '\[STATS\] fps [0-9]'
  check_name="relay session: no second peer once the stand-in is there"
  check bash -c "! exec 7<>/dev/tcp/127.0.0.1/$QUILLORA_RELAY_PORT" 2>/dev/null
  # Every renderer of the browser: the page's one among them.
  local renderers
  renderers=$(live_with "--user-data-dir=$WINEPREFIX/" | grep -F -- '--type=renderer' | awk '{ print $2 }')
  check_name="relay session: a renderer runs"; check test -n "$renderers"
  [[ -n "$renderers" ]] && kill -KILL $renderers
  check_name="relay session: the killed renderer logged"
  check wait_for_log "$logs" '\[WEBVIEW2 ERROR\] RENDER process exited \(kind 1\)'
  relay_close_and_check "$folder" "relay session"

  local log entries
  log=$(relay_log "$folder")
  entries=$(relay_entries "$log")
  check_name="relay session: the report names the browser $version"; check relay_has "$log" "WebView2: runtime ${version//./\\.}\$"
  # In this order, each once or more.
  local at=0 pattern line
  for pattern in '\] \[SESSION\] start ' '\] =+ SYSTEM CONFIGURATION =+' \
    "\\] \\[WEBVIEW2\\] environment ready, browser ${version//./\\.}\$" \
    '\] \[WEBVIEW2\] hook script injected \(WebGL/WebGPU/shaders/errors\)$' '\] \[PAGE\] navigate$' \
    '\] \[SHADER\] (VERTEX|FRAGMENT) +#[0-9a-f]{8} .*compiled OK' \
    '\] \[RES\] exe  https://quillora\.invalid/m1\.ogg \([0-9]+ MB, audio/ogg\)$' '\] \[PAGE\] navigation completed$' \
    '\] \[STATS\] fps [0-9.]+, ' '\] \[WEBVIEW2 ERROR\] RENDER process exited \(kind 1\)$' '\] \[SESSION\] end\. Duration '; do
    line=$(tail -n +$((at + 1)) <<<"$entries" | grep -nE -m1 -- "$pattern" | cut -d: -f1)
    check_name="relay session: log line /$pattern/ in order"; check test -n "$line"
    [[ -n "$line" ]] && at=$((at + line))
  done
  local navigated
  navigated=$(grep -m1 '\[PAGE\] navigate$' <<<"$entries" | sed -E 's/.*\+ *([0-9.]+)s\].*/\1/')
  check_name="relay session: navigation after the splash (at ${navigated:-none} s)"
  check awk -v t="${navigated:-0}" 'BEGIN { exit !(t >= 5.5) }'
  check_name="relay session: the game's shaders in the logs folder"
  check test -n "$(find "$logs/shaders" -name '*.frag' 2>/dev/null)"
  # The failures: the renderer, and the window the embedder cannot find.
  local errors
  errors=$(grep -F 'ERROR]' <<<"$entries" | sed -E 's/^.*\] \[/[/' | sort | uniq -c | tr -s ' ' | tr '\n' ';')
  check_name="relay session: only the two expected failure lines (got: $errors)"
  check test "$errors" = " 1 [WEBVIEW2 ERROR] RENDER process exited (kind 1); 1 [WEBVIEW2 ERROR] the browser's window could not be embedded: none of its processes showed one in 10 s; the page runs without it;"
  [[ $failures -gt 0 ]] && { cat "$log"; tail -5 "$folder/relay.log"; }
  return $((failures > 0))
}

# Chromium killed during play: the helper resets the connection, the
# stand-in ends with it (the shell logs the browser's end), the game window
# stays and closes normally.
relay_killed_browser_check() {
  local folder="$build/relay-killed" failures=0
  rm -rf "$folder"
  relay_start_run "$folder" || return 1
  local logs="$folder/logs" main
  check_name="relay killed browser: the page loaded"; check wait_for_log "$logs" '\[PAGE\] navigation completed'
  main=$(live_with "--user-data-dir=$WINEPREFIX/" | grep -F -- '--remote-debugging-pipe=cbor' | grep -vF -- '--type=' | awk '{ print $2 }')
  check_name="relay killed browser: Chromium's main process found"; check test -n "$main"
  [[ -n "$main" ]] && kill -KILL $main
  check_name="relay killed browser: the browser's end logged"
  check wait_for_log "$logs" '\[WEBVIEW2 ERROR\] BROWSER process exited'
  local stand_in=""
  for _ in $(seq 100); do
    stand_in=$(live_with "$(relay_windows_path)")
    [[ -z "$stand_in" ]] && break
    sleep 0.1
  done
  check_name="relay killed browser: the stand-in ended with Chromium"; check test -z "$stand_in"
  relay_close_and_check "$folder" "relay killed browser"
  [[ $failures -gt 0 ]] && { cat "$(relay_log "$folder")"; tail -5 "$folder/relay.log"; }
  return $((failures > 0))
}

# A start document beside the program reads and counts up the game's
# saved keys, compiles a shader and goes to a document that is not there;
# the next run sees the keys again from the saved progress.
relay_probe_page='<!doctype html><meta charset="utf-8"><canvas id="c"></canvas><script>
const report = (text) => window.chrome.webview.postMessage("L\n[PROBE] " + text);
report("level=" + localStorage.getItem("quillora_level") + " music=" + localStorage.getItem("quillora_music"));
localStorage.setItem("quillora_level", String(Number(localStorage.getItem("quillora_level") || 0) + 1));
localStorage.setItem("quillora_music", "off");
const gl = document.getElementById("c").getContext("webgl2");
const shader = gl.createShader(gl.FRAGMENT_SHADER);
gl.shaderSource(shader, "#version 300 es\nprecision mediump float;\nout vec4 colour;\nvoid main() { colour = vec4(0.25, 0.5, 1.0, 1.0); }");
gl.compileShader(shader);
report("stored " + gl.getShaderParameter(shader, gl.COMPILE_STATUS));
setTimeout(() => { location.href = "missing.html"; }, 100);
</script>'
relay_progress_run() {
  local folder=$1 name=$2 expected=$3
  rm -rf "$folder" && mkdir -p "$folder/site" && printf '%s\n' "$relay_probe_page" >"$folder/site/probe.html"
  relay_start_run "$folder" "Z:${folder//\//\\}\\site\\probe.html" || return 1
  local logs="$folder/logs"
  check_name="$name: the failed navigation logged"
  check wait_for_log "$logs" '\[PAGE ERROR\] navigation FAILED \(WebErrorStatus [0-9]+\)'
  relay_close_and_check "$folder" "$name"
  local log
  log=$(relay_log "$folder")
  check_name="$name: the page saw $expected"; check relay_has "$log" "\\[PROBE\\] $expected\$"
  check_name="$name: the page stored its keys"; check relay_has "$log" '\[PROBE\] stored true$'
  check_name="$name: progress saved"; check relay_has "$log" '\[SESSION\] progress saved to C:\\users\\.*\\Quillora\\localStorage$'
  check_name="$name: the shader's source in the logs folder"
  check grep -qF 'colour = vec4(0.25, 0.5, 1.0, 1.0);' "$logs/shaders/"*.frag
}
relay_progress_check() {
  local folder="$build/relay-progress" failures=0
  local saved="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Quillora"
  rm -rf "$saved"
  relay_progress_run "$folder-1" "relay progress, first run" 'level=null music=null'
  check_name="relay progress, first run: nothing restored"; check test -z "$(grep 'progress restored' "$(relay_log "$folder-1")")"
  check_name="relay progress: saved files in %LOCALAPPDATA%\\Quillora"; check test -n "$(ls "$saved/localStorage" 2>/dev/null)"
  relay_progress_run "$folder-2" "relay progress, second run" 'level=1 music=off'
  check_name="relay progress, second run: restored"
  check relay_has "$(relay_log "$folder-2")" '\[SESSION\] progress restored from C:\\users\\.*\\Quillora\\localStorage$'
  [[ $failures -gt 0 ]] && cat "$(relay_log "$folder-1")" "$(relay_log "$folder-2")"
  return $((failures > 0))
}

# Engine builds fetch their data files whole: a 100 MB file beside the start
# document, fetched without a Range, comes whole with every byte in its
# place (the writer thread streams it to the pipe a slice at a time).
relay_big_file_page='<!doctype html><meta charset="utf-8"><script>
const report = (text) => window.chrome.webview.postMessage("L\n[PROBE] " + text);
fetch("hundred.bin").then(async (answer) => {
  const bytes = await answer.arrayBuffer();
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  report(`whole ${answer.status} ${bytes.byteLength} ${Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("")}`);
}, (error) => report("whole failed " + error));
</script>'
relay_big_file_check() {
  local folder="$build/relay-big-file" failures=0
  rm -rf "$folder" && mkdir -p "$folder/site" && printf '%s\n' "$relay_big_file_page" >"$folder/site/whole.html"
  head -c $((100 << 20)) /dev/urandom >"$folder/site/hundred.bin"
  local digest
  digest=$(sha256sum "$folder/site/hundred.bin" | cut -d' ' -f1)
  relay_start_run "$folder" "Z:${folder//\//\\}\\site\\whole.html" || return 1
  check_name="relay big file: fetched whole, its bytes in place"
  check wait_for_log "$folder/logs" "\\[PROBE\\] whole 200 104857600 $digest"
  relay_close_and_check "$folder" "relay big file"
  [[ $failures -gt 0 ]] && { cat "$(relay_log "$folder")"; tail -5 "$folder/relay.log"; }
  rm -f "$folder/site/hundred.bin"
  return $((failures > 0))
}

# All relay checks on a virtual screen with openbox, the relay registered
# as Edge (the registration removed afterwards).
relay_checks() {
  local reason
  reason=$(relay_skip_reason)
  if [[ -n "$reason" ]]; then
    echo "skipped: the Windows program with the real Chromium ($reason)"
    return 0
  fi
  local status=0
  openbox --sm-disable >/dev/null 2>&1 &
  local openbox=$!
  register_relay
  "$wineserver" -w
  relay_session_check || status=1
  "$wineserver" -w
  relay_progress_check || status=1
  "$wineserver" -w
  relay_big_file_check || status=1
  "$wineserver" -w
  relay_killed_browser_check || status=1
  "$wine" reg delete "$edge_key" /f >/dev/null 2>&1
  kill "$openbox" 2>/dev/null && wait "$openbox" 2>/dev/null
  return $status
}
