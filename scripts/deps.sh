#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing, and,
# where the system's Node.js is older than the page build needs (Debian 12's own is 18), the
# project's own Node.js and npm from the npm registry (see node_version.sh).
set -euo pipefail
. "$(dirname "$0")/node_version.sh"

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-noto-color-emoji
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev  # benchmarks only: an independent JSON library for their baselines
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev
  clang-format-16  # by its version: every machine formats the C++ alike
  xvfb xauth openbox x11-xserver-utils webkit2gtk-driver xdotool
  xserver-xorg-core xserver-xorg-video-dummy x11-apps x11-utils
  minisign python3
  poppler-utils
)

# The system's Node.js is judged here, not the project's own one that a caller may have put
# first on PATH: that one is reinstalled below when its pin moves.
PATH=":$PATH:"
PATH="${PATH//:$own_node_bin:/:}"
PATH="${PATH#:}"
PATH="${PATH%:}"

export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
updated=0
apt_update() { ((updated)) || "${sudo_cmd[@]}" apt-get update -qq; updated=1; }

# Stops the set-up at once: no Node.js here can build the pages, nor can the project's own.
node_unusable() {
  cat >&2 <<MSG
deps.sh: the page build needs Node.js $node_needed or later, and $1 is $2.
$3 Put a Node.js $node_needed or later first on PATH, with its npm, then run this command again.
MSG
  exit 1
}

# The project's own Node.js is the x86_64 Linux build.
own_node_serves() {
  [[ "$(uname -s)" == Linux && "$(uname -m)" == x86_64 ]] ||
    node_unusable "$1" "$2" "The project's own Node.js serves x86_64 Linux only, and this machine is $(uname -s) $(uname -m)."
}

# The pinned version is in place, and installed since the lockfile last changed.
own_node_current() {
  [[ -x "$own_node_bin/node" && -x "$own_node_bin/npm" &&
    "$own_node/node_modules/.package-lock.json" -nt "$own_node/package-lock.json" &&
    "$("$own_node_bin/node" --version 2>/dev/null)" == "v$(own_node_pinned)" ]]
}

# A Node.js already on PATH serves, whatever installed it, once it is new enough; without
# one, Debian's nodejs package is installed, and serves if it is new enough.
own=0
if command -v node >/dev/null; then
  have="$(node --version)"
  if ! node_new_enough "$have"; then
    own_node_serves "the node on PATH ($(command -v node))" "$have"
    own=1
  fi
else
  packages+=(nodejs)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [[ " ${missing[*]} " == *" nodejs "* ]]; then
  apt_update
  # Before anything is installed. Debian's nodejs, with its npm, at least fetches the
  # project's own Node.js when it is too old for the page build itself.
  offered="$(apt-cache policy nodejs | awk '/Candidate:/ { print $2 }')"
  [[ -n "$offered" && "$offered" != "(none)" ]] ||
    node_unusable "Debian's nodejs package" "not offered here" "Without any Node.js, none can be fetched."
  if ! node_new_enough "$offered"; then
    own_node_serves "Debian's nodejs package" "$offered"
    own=1
  fi
fi

# npm comes with Node.js here; Debian's own npm package is only a fallback, and is not
# needed once the project's own npm is in place.
if ((own)) && own_node_current; then
  :
elif ! command -v npm >/dev/null; then
  missing+=(npm)
fi

if ((${#missing[@]})); then
  apt_update
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

if ((own)) && ! own_node_current; then
  # The system's npm fetches the pinned Node.js and npm; `npm ci` checks each package against
  # the lockfile's integrity, the node binary inside included. Its warnings would only say
  # that the old node fetching them is older than the new npm's own parts ask for.
  echo "Installing the project's own Node.js $(own_node_pinned) into $own_node/node_modules"
  (cd "$own_node" && npm ci --no-audit --no-fund --loglevel=error)
  got="$("$own_node_bin/node" --version 2>/dev/null || true)"
  [[ "$got" == "v$(own_node_pinned)" ]] ||
    node_unusable "the project's own node" "${got:-not runnable}" "It should be v$(own_node_pinned) ($own_node/package.json)."
  npm_got="$(PATH="$own_node_bin:$PATH" npm --version 2>/dev/null || true)"
  [[ -n "$npm_got" ]] ||
    node_unusable "the project's own node" "$got" "Its npm ($own_node_bin/npm) does not run."
  echo "The pages are built with the project's own Node.js $got and npm $npm_got."
fi
