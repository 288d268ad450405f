#!/bin/sh
# Remakes every file in assets/ from its generator in tools/.
#   tools/make-assets.sh           write the files into assets/
#   tools/make-assets.sh --check   remake them elsewhere and compare bytes
# Needs: python3-pil, python3-numpy, fonts-dejavu-core, fonts-noto-cjk, vorbis-tools.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/tools
mode=write
if [ "${1:-}" = "--check" ]; then mode=check; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
out=$scratch/assets
mkdir -p "$out/icons" "$scratch/music"

/usr/bin/python3 "$tools/game/build.py" "$out/game.html"
/usr/bin/python3 "$tools/pictures/make_pictures.py" "$out"
/usr/bin/python3 "$tools/icons/make_icons.py" "$out"
sh "$tools/music/make-tracks.sh" "$out" "$scratch/music"

files="game.html logo.png warning.png m1.ogg m2.ogg m3.ogg m4.ogg m5.ogg quillora.ico
  icons/icon_16.png icons/icon_32.png icons/icon_48.png icons/icon_64.png icons/icon_128.png icons/icon_256.png"
status=0
for f in $files; do
  if [ "$mode" = check ]; then
    if ! cmp -s "$out/$f" "$root/assets/$f"; then
      echo "differs from its generator: assets/$f" >&2
      status=1
    fi
  else
    mkdir -p "$(dirname "$root/assets/$f")"
    cp "$out/$f" "$root/assets/$f"
  fi
done
if [ "$mode" = check ] && [ "$status" = 0 ]; then echo "assets match their generators"; fi
exit $status
