#!/usr/bin/env bash
# Memory benchmark of the hall display (not run by CI): the program with its main
# window and the hall open against a bare two-window WebKit program, under a
# virtual display with a window manager.
#   DV_PROGRAM        the program (default build/donnevale)
#   DV_BARE_WINDOWS   the bare program (default build/bench/desktop_bare_two_windows;
#                     configure with -DDV_BUILD_BENCH=ON)
#   DV_BENCH_RUNS     measurements of each (default 3)
#   DV_BENCH_MAPPINGS 1: also PSS by process and mapping, last run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
export DV_BARE_WINDOWS="${DV_BARE_WINDOWS:-$root/build/bench/desktop_bare_two_windows}"
[[ -x "$DV_BARE_WINDOWS" ]] || { echo "($DV_BARE_WINDOWS not built: configure with -DDV_BUILD_BENCH=ON)" >&2; exit 1; }
. "$root/scripts/node_version.sh"
use_node
(cd "$root/tests/e2e" && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; })
. "$root/tests/e2e/lib/displays.sh"
trap stop_displays EXIT
start_single_display
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$root/bench/hall_memory_bench.mjs" 2>&1 | grep -vE "INFO @wdio|CONSOLE"
