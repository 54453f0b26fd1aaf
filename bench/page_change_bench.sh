#!/usr/bin/env bash
# Runs the page change benchmark on the real program, on the end-to-end tests' display.
#   DV_PROGRAM             the program (default build/donnevale)
#   DV_BENCH_TEAMS         teams of the measured tournaments (default 200)
#   DV_BENCH_RUNS          loops over every change (default 7)
#   DV_BENCH_SCROLL_FRAMES frames per scrolling run (default 40)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/tests/e2e/run.sh" "$root/bench/page_change_bench.mjs"
