#!/usr/bin/env bash
# Opening time of the hall display (not run by CI): the program against a bare
# two-window WebKit program, on a one-monitor and a two-monitor virtual display,
# each with a window manager (hall_open_bench.mjs).
#   DV_PROGRAM        the program (default build/donnevale)
#   DV_BARE_WINDOWS   the bare program (default build/bench/desktop_bare_two_windows;
#                     configure with -DDV_BUILD_BENCH=ON)
#   DV_BENCH_RUNS     runs of each, per display (default 7)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
export DV_BARE_WINDOWS="${DV_BARE_WINDOWS:-$root/build/bench/desktop_bare_two_windows}"
[[ -x "$DV_BARE_WINDOWS" ]] || { echo "($DV_BARE_WINDOWS not built: configure with -DDV_BUILD_BENCH=ON)" >&2; exit 1; }
(cd "$root/tests/e2e" && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; })
. "$root/tests/e2e/lib/displays.sh"
trap stop_displays EXIT
start_single_display
start_dual_display
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$root/bench/hall_open_bench.mjs" 2>&1 | grep -vE "INFO @wdio|CONSOLE"
