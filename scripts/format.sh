#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format, or with --check
# only lists the files that differ from it and fails. One clang-format version
# (installed by deps.sh under its own name), so every machine formats alike.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-16
command -v "$format" >/dev/null || { echo "format.sh: $format is missing: run bash scripts/deps.sh" >&2; exit 1; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
if [[ "${1:-}" != --check ]]; then
  "$format" -i "${files[@]}"
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  "$format" "$f" | cmp -s - "$f" || drift+=("$f")
done
if ((${#drift[@]})); then
  printf 'Not formatted (bash scripts/format.sh mends them):\n' >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
