# Sourced first by the scripts that set up or build this checkout (deps.sh, build.sh), before
# they change folder: one of them at a time per checkout, so that a launcher clicked twice during
# a first build neither installs nor builds into the other run. A run that finds another at work
# says so, waits for it, then goes on, finding its work done.
# The lock is on .setup.lock at the checkout's root. This process holds it while the script runs
# again as its child, without the lock's descriptor: nothing that the script starts (a build's
# helpers, a package's daemon) keeps holding it after the script ends. A script called by a
# holder (build.sh's deps.sh) runs under its caller's lock. Where the lock file cannot be made
# (a checkout this user cannot write, where nothing builds anyway), the script runs unguarded.
setup_lock="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.setup.lock"
if [[ "${DV_SETUP_LOCK:-}" != "$setup_lock" ]] && { exec {held}>>"$setup_lock"; } 2>/dev/null; then
  if ! flock -n "$held"; then
    echo "${0##*/}: another set-up or build of this checkout is at work: waiting for it to end." >&2
    flock "$held"
  fi
  DV_SETUP_LOCK="$setup_lock" bash "$0" "$@" {held}>&-
  exit
fi
unset setup_lock
