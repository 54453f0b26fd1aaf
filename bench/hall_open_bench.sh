#!/usr/bin/env bash
# Opening time of the hall display (not run by CI), on the end-to-end tests' displays
# (one monitor and two): the program against a bare two-window WebKit program
# (hall_open_bench.mjs).
#   DV_PROGRAM        the program (default build/donnevale)
#   DV_BARE_WINDOWS   the bare program (default build/bench/desktop_bare_two_windows;
#                     configure with -DDV_BUILD_BENCH=ON)
#   DV_BENCH_RUNS     runs of each, per display (default 7)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bare="${DV_BARE_WINDOWS:-$root/build/bench/desktop_bare_two_windows}"
[[ -x "$bare" ]] || { echo "($bare not built: configure with -DDV_BUILD_BENCH=ON)" >&2; exit 1; }
exec "$root/tests/e2e/run.sh" "$root/bench/hall_open_bench.mjs"
