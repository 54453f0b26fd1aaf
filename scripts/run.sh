#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" --target donnevale
exec "$root/build/donnevale" "$@"
