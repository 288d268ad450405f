#!/usr/bin/env bash
# Benchmarks of the Windows program under Wine (not part of any test run;
# they print figures and never gate). Builds build-win/ as test-windows.sh
# does, then on a virtual screen with openbox and the fake browser
# registered as Edge:
#  a) the close command to the exit of Quillora.exe with no browser process
#     left, with the fake browser (a loaded page) and without a browser (the
#     runtime-missing path), in interleaved runs; medians (target: 0.8 s);
#  b) the game document and the five tracks fetched by the fake browser
#     through the Windows layer, in rounds interleaved with the content
#     server bench of the Linux layer with the real Chromium
#     (build/bench/browser_content_bench, built by scripts/build.sh);
#  c) the same page of the Linux bench (the document and the five tracks at
#     once) in the real Chromium driven by the Windows layer under Wine
#     through the relay (tests/chromium_relay/), in rounds interleaved with
#     the same Linux bench on the same Chromium.
# Usage: scripts/bench-windows.sh [runs]   (default 7)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"
runs=${1:-7}
# shellcheck source=scripts/wine_session.sh
source "$root/scripts/wine_session.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "none") }'; }
now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

echo "--- cross build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORA_WERROR=ON >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" >/dev/null || exit 1
start_wine_session || exit 1
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
assets="Z:${root//\//\\}\\assets"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# One run of Quillora.exe --log; $1 "fake" (the fake browser registered,
# the close command once its page has loaded and stays) or "none" (no
# browser: once the runtime-missing line is there). The splash over and the
# report written first, so that the close meets a settled program. Prints
# the seconds from the close command to the program's exit with no fake
# browser left, or "failed".
close_run() {
  local kind=$1 folder="$build/bench-close"
  rm -rf "$folder" && mkdir -p "$folder" && cp "$build/Quillora.exe" "$folder/"
  if [[ "$kind" == fake ]]; then
    "$wine" reg add "$edge_key" /ve /d "$(fake_windows_path)" /f >/dev/null 2>&1
  else
    "$wine" reg delete "$edge_key" /f >/dev/null 2>&1
  fi
  "$wineserver" -w
  ( cd "$folder" && QUILLORA_FAKE_BROWSER_ARGS="--fake-assets=$assets --fake-stay" \
      exec timeout 90 "$wine" Quillora.exe --log >/dev/null 2>&1 ) &
  local program=$! window="" log="" ready='\[PAGE\] navigation completed'
  [[ "$kind" == none ]] && ready='WebView2 Runtime not installed'
  for _ in $(seq 600); do
    log=$(ls "$folder"/logs/session_*.log 2>/dev/null | head -1)
    grep -q 'SYSTEM CONFIGURATION' "$log" 2>/dev/null && grep -Eq "$ready" "$log" 2>/dev/null &&
      (($(xwininfo -root -tree | grep -c '"quillora.exe".* 1920x1080+') <= 1)) && break
    sleep 0.1
  done
  window=$(xdotool search --name '^Quillora$' 2>/dev/null | head -1)
  [[ -n "$window" ]] || { kill "$program" 2>/dev/null; echo failed; return; }
  # The page's window takes the activation on: the game window is not active for long.
  timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null
  sleep 0.5
  local sent
  sent=$(now)
  xdotool key alt+F4
  while kill -0 "$program" 2>/dev/null || fake_running; do sleep 0.01; done
  local took
  took=$(since "$sent")
  wait "$program"
  echo "$took"
}

echo "--- a) close command to exit with no process left ($runs interleaved runs each)"
fake_times=() none_times=()
for run in $(seq "$runs"); do
  f=$(close_run fake)
  n=$(close_run none)
  echo "run $run: with the fake browser $f s, without a browser $n s"
  [[ "$f" != failed ]] && fake_times+=("$f")
  [[ "$n" != failed ]] && none_times+=("$n")
done
fake_median=$(printf '%s\n' "${fake_times[@]}" | median)
none_median=$(printf '%s\n' "${none_times[@]}" | median)
echo "close command to exit, no process left: median with the fake browser ${fake_median} s," \
  "without a browser ${none_median} s (target: at most 0.8 s)"

echo "--- b) the document and five tracks: Windows layer under Wine (fake browser) beside the Linux layer (Chromium)"
"$wine" reg add "$edge_key" /ve /d "$(fake_windows_path)" /f >/dev/null 2>&1
"$wineserver" -w
linux_bench="$root/build/bench/browser_content_bench"
[[ -x "$linux_bench" ]] || echo "(no $linux_bench: run scripts/build.sh for the Linux side)"
windows_ms=() linux_ms=()
rounds=$(((runs + 1) / 2))
for round in $(seq "$rounds"); do
  line=$(QUILLORA_FAKE_BROWSER_ARGS="--fake-assets=$assets --fake-stay --fake-window=none" \
    timeout 300 "$wine" "$build/bench/windows/content_fetch_win32_bench.exe" 15 2>&1 | tr -d '\r' | tail -1)
  echo "round $round: $line"
  ms=$(sed -nE 's/.*median fetch of the document and 5 tracks ([0-9.]+) ms.*/\1/p' <<<"$line")
  [[ -n "$ms" ]] && windows_ms+=("$ms")
  if [[ -x "$linux_bench" ]]; then
    line=$(timeout 300 "$linux_bench" 2>/dev/null | grep -E '^(median|CPU)')
    echo "round $round (linux): ${line//$'\n'/; }"
    ms=$(sed -nE 's/.*content server ([0-9.]+) ms.*/\1/p' <<<"$line")
    [[ -n "$ms" ]] && linux_ms+=("$ms")
  fi
  "$wineserver" -w
done
echo "the document and five tracks (4.8 MB): Windows layer under Wine with the fake browser, median of round medians" \
  "$(printf '%s\n' "${windows_ms[@]}" | median) ms; Linux layer with Chromium (content server bench)" \
  "$(printf '%s\n' "${linux_ms[@]}" | median) ms"
"$wine" reg delete "$edge_key" /f >/dev/null 2>&1
kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null

echo "--- c) the same page in the real Chromium: Windows layer under Wine through the relay beside the Linux layer"
# shellcheck source=tests/chromium_relay/relay.sh
source "$root/tests/chromium_relay/relay.sh"
reason=$(relay_skip_reason)
if [[ -n "$reason" ]]; then
  echo "skipped ($reason)"
else
  register_relay
  "$wineserver" -w
  relay_ms=() linux_page_ms=()
  for round in $(seq "$rounds"); do
    start_relay "$build/bench-relay"
    line=$(timeout 300 "$wine" "$build/bench/windows/content_fetch_win32_bench.exe" 15 page 2>&1 | tr -d '\r' | tail -1)
    end_relay || echo "(the relay helper had to be ended)"
    echo "round $round: $line"
    ms=$(sed -nE 's/.*median page fetch of the document and 5 tracks ([0-9.]+) ms.*/\1/p' <<<"$line")
    [[ -n "$ms" ]] && relay_ms+=("$ms")
    if [[ -x "$linux_bench" ]]; then
      line=$(timeout 300 "$linux_bench" 2>/dev/null | grep -E '^median')
      echo "round $round (linux): $line"
      ms=$(sed -nE 's/.*content server ([0-9.]+) ms.*/\1/p' <<<"$line")
      [[ -n "$ms" ]] && linux_page_ms+=("$ms")
    fi
    "$wineserver" -w
  done
  echo "the document and five tracks in Chromium $(chromium_version): Windows layer under Wine through the relay," \
    "median of round medians $(printf '%s\n' "${relay_ms[@]}" | median) ms; Linux layer (content server bench)" \
    "$(printf '%s\n' "${linux_page_ms[@]}" | median) ms"
  "$wine" reg delete "$edge_key" /f >/dev/null 2>&1
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
