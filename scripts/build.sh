#!/usr/bin/env bash
# Configures and builds the whole project into build/ (pages included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
if [[ -f ui/package-lock.json ]]; then
  (cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; })
fi

cmake -S . -B build -G Ninja "$@"
cmake --build build --parallel "${DV_JOBS:-$(nproc)}"
