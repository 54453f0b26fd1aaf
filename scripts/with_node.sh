#!/usr/bin/env bash
# Runs a command with the Node.js that builds and tests the pages first on PATH (see
# node_version.sh), for callers that are not scripts of ours: CMake, or a command by hand.
set -euo pipefail
. "$(dirname "$0")/node_version.sh"
use_node
exec "$@"
