#!/bin/sh
# Synthesises the five tracks and encodes them as Ogg Vorbis, mono, 44.1 kHz.
# usage: make-tracks.sh OUT_DIR SCRATCH_DIR
# Fixed stream serial numbers keep the files identical from run to run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
scratch=$2
pids=""
for track in m1 m2 m3 m4 m5; do
  /usr/bin/python3 "$here/synth.py" "$scratch" "$track" >/dev/null &
  pids="$pids $!"
done
for pid in $pids; do wait "$pid"; done
serial=14001
for track in m1 m2 m3 m4 m5; do
  oggenc --quiet --quality 4 --serial "$serial" --title "Quillora $track" \
    --output "$out/$track.ogg" "$scratch/$track.wav"
  serial=$((serial + 1))
done
