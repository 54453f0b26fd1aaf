#!/usr/bin/env bash
# Configures and builds the project into build/, pages included: everything, or only the
# targets named with `--target NAME`. Every other argument goes to CMake's configure step.
set -euo pipefail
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

bash scripts/deps.sh
. scripts/node_version.sh
use_node
(cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; })

cmake -S . -B build -G Ninja "${configure[@]}"
cmake --build build --parallel "${DV_JOBS:-$(nproc)}" "${targets[@]}"
