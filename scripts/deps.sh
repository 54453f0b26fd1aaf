#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-noto-color-emoji
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev  # benchmarks only: an independent JSON library for their baselines
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev
  nodejs
  xvfb xauth openbox x11-xserver-utils webkit2gtk-driver xdotool
  xserver-xorg-core xserver-xorg-video-dummy x11-apps x11-utils
  minisign python3
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# npm comes with Node.js here; Debian's own npm package is only a fallback.
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
