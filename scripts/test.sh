#!/usr/bin/env bash
# Builds everything and runs every test: the format of the C++ (clang-format) and of the
# pages (Prettier), C++ (CTest, with each benchmark run once at a tiny size), the pages'
# types (tsc), lint (ESLint) and tests (Vitest), end to end, then the C++ suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the readers of outside data under
# libFuzzer for about a minute each.
# Nothing is skipped: a missing part fails. Ends with the time each phase took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

done_phases=()
current=""
started=0

phase() {
  current="$1"
  shift
  started=$SECONDS
  echo "=== $current"
  "$@"
  done_phases+=("$current|$((SECONDS - started))")
  current=""
}

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

report() {
  local status=$? entry
  echo
  printf '%-22s %8s\n' phase time
  for entry in "${done_phases[@]}"; do printf '%-22s %8s\n' "${entry%|*}" "$(clock "${entry#*|}")"; done
  [[ -z "$current" ]] || printf '%-22s %8s  FAILED\n' "$current" "$(clock $((SECONDS - started)))"
  printf '%-22s %8s\n' total "$(clock "$SECONDS")"
  exit "$status"
}
trap report EXIT

. scripts/node_version.sh
# The later phases run node and npm too: the one the build chose.
build() {
  bash scripts/build.sh -DDV_BUILD_TESTS=ON -DDV_BUILD_BENCH=ON
  use_node
}

phase "build" build
phase "format" bash scripts/format.sh --check
phase "C++ tests" ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
phase "page types" bash -c 'cd ui && npm run typecheck'
phase "page lint" bash -c 'cd ui && npm run lint'
phase "page tests" bash -c 'cd ui && npm test'
phase "end to end" tests/e2e/run.sh
phase "sanitizers" bash scripts/sanitizers.sh
phase "fuzzing" bash scripts/fuzz.sh
