#!/usr/bin/env bash
# Configures and builds the project into build/, pages included: everything, or only the
# targets named with `--target NAME`. Every other argument goes to CMake's configure step.
# Installs first what it needs (deps.sh): the tests' packages too where the tests are built.
# One set-up or build at a time per checkout (one_at_a_time.sh).
set -euo pipefail
. "$(dirname "$0")/one_at_a_time.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

configure=()
targets=()
while (($#)); do
  case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done

# The tests' packages are needed where this build folder builds tests, benchmarks or fuzzers:
# as the arguments say, else as its cache says, else as CMake's defaults (tests on).
option_value() {
  local value="" a
  for a in "${configure[@]}"; do
    case "$a" in -D"$1"=* | -D"$1":BOOL=*) value="${a#*=}" ;; esac
  done
  [[ -n "$value" || ! -f build/CMakeCache.txt ]] || value="$(sed -n "s/^$1:BOOL=//p" build/CMakeCache.txt)"
  echo "${value:-$2}"
}
is_on() { [[ "${1^^}" =~ ^(ON|1|TRUE|YES|Y)$ ]]; }
tests="$(option_value DV_BUILD_TESTS ON)"
if is_on "$tests" || is_on "$(option_value DV_BUILD_BENCH "$tests")" || is_on "$(option_value DV_BUILD_FUZZ OFF)"; then
  bash scripts/deps.sh --tests
else
  bash scripts/deps.sh
fi
. scripts/node_version.sh
use_node
(cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; })

cmake -S . -B build -G Ninja "${configure[@]}"
cmake --build build --parallel "${DV_JOBS:-$(nproc)}" "${targets[@]}"
