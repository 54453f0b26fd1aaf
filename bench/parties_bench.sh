#!/usr/bin/env bash
# Runs the rounds page benchmark on the real program, on the end-to-end tests' display.
#   DV_PROGRAM      the program (default build/donnevale)
#   DV_BENCH_RUNS   keystrokes of each kind (default 40)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/tests/e2e/run.sh" "$root/bench/parties_bench.mjs"
