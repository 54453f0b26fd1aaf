#!/usr/bin/env bash
# The set-up's Node.js check: which versions the page build accepts, and that an old
# node on PATH stops deps.sh before anything is installed.
set -euo pipefail
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
. "$scripts/node_version.sh"
failed=0

# version | expected (ok or old)
while read -r version expected; do
  if node_new_enough "$version"; then got=ok; else got=old; fi
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: $version read as $got, expected $expected"
    failed=1
  fi
done <<'CASES'
v18.19.0 old
v20.18.3 old
v20.19.0 ok
v20.20.2 ok
v22.11.0 ok
v9.11.2 old
v100.0.0 ok
18.19.0+dfsg-6~deb12u2 old
20.19.2+dfsg-1 ok
20.20.2-1nodesource1+repack1 ok
CASES

# An old node first on PATH: deps.sh stops at once, says what to install, and never
# reaches the package manager.
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho v18.19.0\n' >"$fake/node"
for tool in apt-get dpkg-query sudo; do printf '#!/bin/sh\ntouch "%s/ran-%s"\n' "$fake" "$tool" >"$fake/$tool"; done
chmod +x "$fake"/*
if PATH="$fake:$PATH" bash "$scripts/deps.sh" 2>"$fake/err"; then
  echo "FAIL: deps.sh went on with Node.js 18"
  failed=1
fi
for text in "Node.js 20.19 or later" "v18.19.0" "Debian 13"; do
  grep -qF "$text" "$fake/err" || { echo "FAIL: the message lacks \"$text\":"; cat "$fake/err"; failed=1; }
done
if compgen -G "$fake/ran-*" >/dev/null; then
  echo "FAIL: deps.sh ran $(cd "$fake" && echo ran-*) before stopping"
  failed=1
fi

exit "$failed"
