#!/usr/bin/env bash
# End-to-end tests: the real program under Xvfb + openbox (and a two-monitor
# Xorg display for the hall display's tests), driven by WebKitWebDriver. Every
# cases/*.test.mjs file is run (node's test runner).
#   DV_PROGRAM   the program to test (default: build/donnevale)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cd "$here"

export DV_PROGRAM="${DV_PROGRAM:-$root/build/donnevale}"
[[ -x "$DV_PROGRAM" ]] || { echo "e2e: no program at $DV_PROGRAM" >&2; exit 1; }
command -v WebKitWebDriver >/dev/null || { echo "e2e: WebKitWebDriver is missing (webkit2gtk-driver)" >&2; exit 1; }

. "$root/scripts/node_version.sh"
use_node
if [[ ! -d node_modules || package-lock.json -nt node_modules/.package-lock.json ]]; then
  # No package here needs its install script: the two that have one (edgedriver, geckodriver,
  # under webdriver) would only fetch drivers of other browsers, and package.json denies them.
  npm ci --no-audit --no-fund --ignore-scripts
fi

# Displays of our own, each with a window manager: Xvfb for most tests, and a
# two-monitor Xorg display (DV_DUAL_DISPLAY) for those that need two monitors.
. "$here/lib/displays.sh"
trap stop_displays EXIT
start_single_display
start_dual_display

# No session bus or accessibility bus here: keep GTK from waiting for them.
export NO_AT_BRIDGE=1
export WEBKIT_DISABLE_DMABUF_RENDERER=1

if (($#)); then files=("$@"); else files=(cases/); fi
node --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
