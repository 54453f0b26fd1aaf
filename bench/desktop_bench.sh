#!/usr/bin/env bash
# Runs the desktop benchmark under a virtual display with a window manager:
# the program against a bare WebKitGTK window, interleaved (desktop_bench.mjs).
#   DV_PROGRAM     the program (default build/donnevale)
#   DV_BARE        the bare window (default build/bench/desktop_bare_window,
#                  built with -DDV_BUILD_BENCH=ON: cmake --build build --target desktop_bare_window)
#   DV_BENCH_RUNS  runs of each (default 7); DV_BENCH_CALLS  calls per round trip (default 1000)
#   DV_BENCH_MAPPINGS=1  also PSS by process and mapping with the main window
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
export DV_BARE="${DV_BARE:-$root/build/bench/desktop_bare_window}"
[[ -x "$DV_BARE" ]] || { echo "no bare window at $DV_BARE (configure with -DDV_BUILD_BENCH=ON)" >&2; exit 1; }
. "$root/scripts/node_version.sh"
use_node
(cd "$root/tests/e2e" && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; })
n=$(( 500 + RANDOM % 400 ))
while [[ -e "/tmp/.X11-unix/X$n" ]]; do n=$(( n + 1 )); done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -S "/tmp/.X11-unix/X$n" ]] && break || sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$root/bench/desktop_bench.mjs" 2>&1 | grep -vE "INFO @wdio|CONSOLE"
