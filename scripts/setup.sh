#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: only missing packages are installed, and apt's lists are
# refreshed only when something is missing.
set -euo pipefail

packages=(
  # build, both targets
  g++ cmake make pkg-config clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64
  libgtest-dev googletest libbenchmark-dev
  libx11-dev libxrandr-dev libcairo2-dev nlohmann-json3-dev
  # running: the browser, and an X server for machines without a display
  chromium xvfb xauth
  # tests: window manager, input, screenshots, loopback web server, node
  openbox i3-wm xdotool x11-utils imagemagick nginx-light procps
  # adapter names in the system report
  pci.ids
  # packages: Debian (shlibdeps, lint, desktop entry and AppStream checks), Windows installer
  dpkg-dev lintian desktop-file-utils appstream nsis
  # asset generators
  python3 python3-pil python3-numpy vorbis-tools sox fonts-noto-cjk fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# Node.js may come from elsewhere with npm inside it: ask Debian for it only
# when the commands are missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
