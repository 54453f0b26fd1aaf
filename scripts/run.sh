#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# A first build here is configured without the tests, whose packages the program does not need;
# a build folder that already builds them keeps doing so.
first=()
[[ -f "$root/build/CMakeCache.txt" ]] || first=(-DDV_BUILD_TESTS=OFF)
bash "$root/scripts/build.sh" "${first[@]}" --target donnevale
exec "$root/build/donnevale" "$@"
