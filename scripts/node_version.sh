# Sourced by deps.sh: the Node.js the page build needs (Vite 8 and its plugins ask for 20.19).
node_needed=20.19

# Succeeds when a Node.js version text ("v20.19.2", or a Debian package version such as
# "18.19.0+dfsg-6~deb12u2") is new enough for the page build.
node_new_enough() {
  dpkg --compare-versions "${1#v}" ge "$node_needed"
}

# Stops the set-up at once, saying what to install.
node_too_old() {
  cat >&2 <<MSG
deps.sh: the page build needs Node.js $node_needed or later, and $1 is $2.
Debian 12's own nodejs package is version 18. Install Node.js $node_needed or later from
elsewhere (nodejs.org, or NodeSource's Debian packages), so that it comes first on PATH with
its npm, then run this command again. On Debian 13 the nodejs package is new enough.
MSG
  exit 1
}
