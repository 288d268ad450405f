#!/usr/bin/env bash
# The Linux install layout and the Debian package:
# check-linux-package.sh <build dir>. Checks what `cmake --install` puts
# where, validates the desktop entry and the AppStream metadata, reads the
# package's Depends, runs lintian, then installs the package into a root of
# its own with dpkg and removes it again: nothing may be left behind.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expected="games/quillora
share/applications/quillora.desktop
share/doc/quillora/changelog.gz
share/doc/quillora/copyright
share/icons/hicolor/128x128/apps/quillora.png
share/icons/hicolor/16x16/apps/quillora.png
share/icons/hicolor/256x256/apps/quillora.png
share/icons/hicolor/32x32/apps/quillora.png
share/icons/hicolor/48x48/apps/quillora.png
share/icons/hicolor/64x64/apps/quillora.png
share/man/man6/quillora.6.gz
share/metainfo/org.quillora.Quillora.metainfo.xml"

echo "--- cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
installed=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ "$installed" == "$expected" ]] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$installed"))"
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$work/prefix/share/icons/hicolor/${size}x${size}/apps/quillora.png" 2>/dev/null)
  [[ "$got" == "${size}x${size}" ]] || fail "icon for ${size}x${size} is $got"
done
desktop-file-validate "$work/prefix/share/applications/quillora.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/prefix/share/metainfo/org.quillora.Quillora.metainfo.xml" \
  || fail "appstreamcli validate"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$work/prefix/share/man/man6/quillora.6.gz" 2>&1 >/dev/null)
[[ -z "$man_warnings" ]] || fail "manual page warnings: $man_warnings"
page=$(man -l "$work/prefix/share/man/man6/quillora.6.gz" 2>/dev/null | col -b)
for word in --log --debug -d --nolog quillora_logs gameData TMPDIR; do
  grep -qF -- "$word" <<<"$page" || fail "manual page does not name $word"
done

deb=$(ls "$build"/packages/quillora_*.deb 2>/dev/null | head -1)
[[ -n "$deb" ]] || { fail "no quillora_*.deb in $build/packages"; exit 1; }
echo "--- $deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/ \(.*//')
for library in libc6 libstdc++6 libx11-6 libxrandr2 libcairo2; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done
grep -qxF "chromium | google-chrome-stable | microsoft-edge-stable" <<<"$names" || fail "Depends lacks the browser alternatives"
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section is not games"
# No maintainer scripts: dpkg's own file list is all an install leaves.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vE '^\./$|^\./(control|md5sums)$')
[[ -z "$scripts" ]] || fail "control archive holds more than control and md5sums: $scripts"
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
[[ "$packaged" == "$expected" ]] || fail "package files differ from the install:$(diff <(echo "$expected") <(echo "$packaged"))"

echo "--- lintian"
lintian_out=$(lintian --allow-root --fail-on none "$deb" 2>&1)
echo "$lintian_out"
grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"
grep -q 'package-section-games-but-contains-no-game' <<<"$lintian_out" && fail "the program is not in /usr/games"

echo "--- dpkg install and remove in a root of our own"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
before=$(cd "$root" && find . | LC_ALL=C sort)
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 || fail "dpkg -i"
[[ -x "$root/usr/games/quillora" ]] || fail "no usr/games/quillora after dpkg -i"
dpkg --root="$root" --purge quillora >/dev/null 2>&1 || fail "dpkg --purge"
after=$(cd "$root" && find . | LC_ALL=C sort | grep -v '^\./var/lib/dpkg')
left=$(comm -13 <(grep -v '^\./var/lib/dpkg' <<<"$before") <(echo "$after"))
[[ -z "$left" ]] || fail "left behind after removal: $left"

((failures == 0)) && echo "all package checks passed"
exit $((failures > 0))
