#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format and the pages with their
# Prettier (ui/.prettierrc.json), or with --check only lists the files that differ and
# fails. One clang-format version (installed by deps.sh under its own name) and one Prettier
# version (pinned in ui/package-lock.json), so every machine formats alike.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-16
command -v "$format" >/dev/null || { echo "format.sh: $format is missing: run bash scripts/deps.sh" >&2; exit 1; }
[[ -x ui/node_modules/.bin/prettier ]] || { echo "format.sh: the pages' packages are missing: run bash scripts/build.sh" >&2; exit 1; }
. scripts/node_version.sh
use_node

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
if [[ "${1:-}" != --check ]]; then
  "$format" -i "${files[@]}"
  (cd ui && npx prettier --write --log-level=warn .)
  exit 0
fi
status=0
drift=()
for f in "${files[@]}"; do
  "$format" "$f" | cmp -s - "$f" || drift+=("$f")
done
if ((${#drift[@]})); then
  printf 'Not formatted (bash scripts/format.sh mends them):\n' >&2
  printf '  %s\n' "${drift[@]}" >&2
  status=1
fi
if ! pages="$(cd ui && npx prettier --list-different .)"; then
  printf 'Pages not formatted (bash scripts/format.sh mends them):\n' >&2
  printf '  ui/%s\n' $pages >&2
  status=1
fi
exit "$status"
