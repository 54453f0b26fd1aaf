#!/usr/bin/env bash
# Builds everything and runs every test: C++ (CTest, with each benchmark run
# once at a tiny size), pages (Vitest), end to end, then the C++ suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the readers of
# outside data under libFuzzer for about a minute each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/build.sh -DDV_BUILD_TESTS=ON -DDV_BUILD_BENCH=ON

ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300

if [[ -f ui/package.json ]] && grep -q '"test"' ui/package.json; then
  (cd ui && npm test)
fi

if [[ -x tests/e2e/run.sh ]]; then
  tests/e2e/run.sh
fi

bash scripts/sanitizers.sh
bash scripts/fuzz.sh
