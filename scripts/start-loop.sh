#!/usr/bin/env bash
# Starts the built program again and again, several at a time, each under its
# own Xvfb with its own openbox, a private HOME and TMPDIR and the program
# copied into a folder of its own (so logs and data folders never collide),
# and counts the runs that abort (killed by SIGABRT, or a "[CRASH]" line in
# the log). Each run is closed with SIGTERM once the system report is in the
# log (the report worker has ended by then) or, with -p, once the page has
# loaded, and must then end cleanly. Long: not in the test command.
#
#   scripts/start-loop.sh [-n at-once] [-b batches] [-e program] [-k] [-p] [-w]
#     -n  runs started together (default 6)
#     -b  batches (default 10)
#     -e  the program (default build/quillora)
#     -k  keep the folders of aborted runs (log, core) under $PWD/start-loop-aborts
#     -p  close once the page has loaded, not once the report is written
#     -w  no window manager
# Prints one line per batch and a summary "starts N aborted A unclean U".
# Exit status 1 when any run aborted.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
atOnce=6 batches=10 program="$root/build/quillora" keep=0 windowManager=1 closeAfter="=== SYSTEM CONFIGURATION ==="
while getopts "n:b:e:kpw" option; do
    case $option in
        n) atOnce=$OPTARG ;;
        b) batches=$OPTARG ;;
        e) program=$OPTARG ;;
        k) keep=1 ;;
        p) closeAfter="[PAGE] navigation completed" ;;
        w) windowManager=0 ;;
        *) exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-start-loop.XXXXXX")
trap 'rm -rf "$work" 2>/dev/null' EXIT
ulimit -c unlimited 2>/dev/null || true

# The system's Chromium with what a display without a GPU needs.
mkdir -p "$work/browser-bin"
cat > "$work/browser-bin/chromium" <<'EOF'
#!/bin/sh
exec /usr/bin/chromium --enable-unsafe-swiftshader --use-angle=swiftshader --disable-background-networking --disable-component-update "$@"
EOF
chmod +x "$work/browser-bin/chromium"

waitUntil() {  # seconds, command...
    local end=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}

logHas() { grep -qaF "$2" "$1"/bin/logs/*.log 2>/dev/null; }
openboxReady() { DISPLAY=$1 xwininfo -root -tree 2>/dev/null | grep -q OPENBOX_FOCUS_CYCLE_POPUP; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# One run in folder $1; writes "ok", "abort" or "unclean <why>" to $1/result.
oneRun() {
    local run=$1
    mkdir -p "$run/bin" "$run/home" "$run/tmp"
    cp "$program" "$run/bin/quillora"
    exec 3> "$run/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
    local xvfb=$!
    exec 3>&-
    waitUntil 20 test -s "$run/display" || { echo "unclean no-xvfb" > "$run/result"; kill $xvfb; return; }
    local display=":$(head -n1 "$run/display")"
    local wm=
    if [ $windowManager = 1 ]; then
        DISPLAY=$display HOME=$run/home openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        waitUntil 20 openboxReady "$display"
    fi
    (cd "$run" && exec env -i DISPLAY="$display" HOME="$run/home" TMPDIR="$run/tmp" \
        PATH="$work/browser-bin:/usr/bin:/bin" "$run/bin/quillora" --log >/dev/null 2>"$run/stderr") &
    local shell=$!
    waitUntil 60 eval 'logHas "$run" "$closeAfter" || logHas "$run" "[CRASH]" || gone $shell'
    kill -TERM $shell 2>/dev/null
    local status=0
    if waitUntil 30 gone $shell; then wait $shell; status=$?; else kill -KILL $shell; wait $shell; status=timeout; fi
    [ -n "$wm" ] && kill $wm 2>/dev/null
    kill $xvfb 2>/dev/null
    wait 2>/dev/null
    if [ "$status" = 134 ] || logHas "$run" "[CRASH]"; then
        echo abort > "$run/result"
    elif [ "$status" != 0 ] || ! logHas "$run" "[SESSION] end"; then
        echo "unclean status=$status" > "$run/result"
    else
        echo ok > "$run/result"
    fi
}

starts=0 aborted=0 unclean=0
for ((batch = 1; batch <= batches; ++batch)); do
    for ((i = 1; i <= atOnce; ++i)); do oneRun "$work/b$batch-$i" & done
    wait
    line="batch $batch:"
    for ((i = 1; i <= atOnce; ++i)); do
        run=$work/b$batch-$i
        result=$(cat "$run/result" 2>/dev/null || echo "unclean no-result")
        starts=$((starts + 1))
        case $result in
            ok) ;;
            abort)
                aborted=$((aborted + 1))
                if [ $keep = 1 ]; then
                    mkdir -p "$PWD/start-loop-aborts"
                    cp -r "$run" "$PWD/start-loop-aborts/b$batch-$i-$$"
                fi ;;
            *) unclean=$((unclean + 1)) ;;
        esac
        line+=" $result"
    done
    echo "$line"
    rm -rf "$work"/b$batch-* 2>/dev/null  # a browser helper may still be writing
done
echo "starts $starts aborted $aborted unclean $unclean"
[ $aborted = 0 ]
