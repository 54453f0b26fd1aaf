#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and keeps its
# exit code in $DV_EXIT_FILE, so that a test can check how the program ended.
[[ -n "${DV_START_FILE:-}" ]] && date +%s%3N > "$DV_START_FILE"
"$DV_PROGRAM" "$@" &
child=$!
[[ -n "${DV_PID_FILE:-}" ]] && echo "$child" > "$DV_PID_FILE"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
code=$?
# A trapped signal interrupts the first wait; wait again for the real end.
if kill -0 "$child" 2>/dev/null; then wait "$child"; code=$?; fi
[[ -n "${DV_EXIT_FILE:-}" ]] && echo "$code" > "$DV_EXIT_FILE"
exit "$code"
