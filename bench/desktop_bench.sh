#!/usr/bin/env bash
# Runs the desktop benchmarks under a virtual display with a window manager.
#   DV_PROGRAM  the program (default build/donnevale)
#   DV_BARE     the bare round-trip program (default build/bench/desktop_bare_roundtrip)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
bare="${DV_BARE:-$root/build/bench/desktop_bare_roundtrip}"
(cd "$root/tests/e2e" && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; })
n=$(( 500 + RANDOM % 400 ))
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$root/bench/desktop_bench.mjs" 2>&1 | grep -vE "INFO @wdio|CONSOLE"
if [[ -x "$bare" ]]; then "$bare" "${DV_BENCH_CALLS:-1000}"; else echo "($bare not built: configure with -DDV_BUILD_BENCH=ON)"; fi
