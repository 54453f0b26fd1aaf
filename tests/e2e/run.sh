#!/usr/bin/env bash
# End-to-end tests: the real program under Xvfb + openbox, driven by
# WebKitWebDriver. Every cases/*.test.mjs file is run (node's test runner).
#   DV_PROGRAM   the program to test (default: build/donnevale)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cd "$here"

export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
[[ -x "$DV_PROGRAM" ]] || { echo "e2e: no program at $DV_PROGRAM" >&2; exit 1; }
command -v WebKitWebDriver >/dev/null || { echo "e2e: WebKitWebDriver is missing (webkit2gtk-driver)" >&2; exit 1; }

if [[ ! -d node_modules || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi

# A display of our own, with a window manager (maximise, full screen, focus
# and close requests need one).
display_number=$(( 90 + RANDOM % 400 ))
while [[ -e "/tmp/.X11-unix/X$display_number" || -e "/tmp/.X$display_number-lock" ]]; do
  display_number=$(( display_number + 1 ))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [[ -S "/tmp/.X11-unix/X$display_number" ]] && break || sleep 0.1
done
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

# No session bus or accessibility bus here: keep GTK from waiting for them.
export NO_AT_BRIDGE=1
export WEBKIT_DISABLE_DMABUF_RENDERER=1

if (($#)); then files=("$@"); else files=(cases/); fi
node --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
