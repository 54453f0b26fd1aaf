#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
# Serves Debian 13, and Debian 12 given a Node.js of 20.19 or later from elsewhere (its
# own nodejs package is too old for the page build): see node_version.sh.
set -euo pipefail
. "$(dirname "$0")/node_version.sh"

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-noto-color-emoji
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev  # benchmarks only: an independent JSON library for their baselines
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev
  xvfb xauth openbox x11-xserver-utils webkit2gtk-driver xdotool
  xserver-xorg-core xserver-xorg-video-dummy x11-apps x11-utils
  minisign python3
  poppler-utils
)

# A Node.js already on PATH serves, whatever installed it, once it is new enough;
# without one, Debian's nodejs package is installed if it is.
if command -v node >/dev/null; then
  have="$(node --version)"
  node_new_enough "$have" || node_too_old "the node on PATH ($(command -v node))" "$have"
else
  packages+=(nodejs)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# npm comes with Node.js here; Debian's own npm package is only a fallback.
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  if [[ " ${missing[*]} " == *" nodejs "* ]]; then
    # Before anything is installed: a Node.js too old would only fail the page build later.
    offered="$(apt-cache policy nodejs | awk '/Candidate:/ { print $2 }')"
    [[ -n "$offered" && "$offered" != "(none)" ]] || node_too_old "Debian's nodejs package" "not offered here"
    node_new_enough "$offered" || node_too_old "Debian's nodejs package" "$offered"
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
