#!/usr/bin/env bash
# The set-up's Debian packages: which ones the program's command asks for and which the test
# command's build adds, and what happens where nothing can be installed (no root, no sudo).
# Debian's tools, id, sudo, node, npm and cmake are faked; the scripts run from a copy, so that
# this checkout's build folder is never touched.
set -euo pipefail
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The real tools that the scripts and the fakes use, and nothing else.
tools="$work/tools"
mkdir -p "$tools"
for t in bash sh env dirname grep awk sed cat dpkg touch mkdir chmod cp rm pwd nproc; do
  ln -s "$(command -v "$t")" "$tools/$t"
done

# A checkout with the scripts and fakes: set_up DIR INSTALLED (none, or all: what dpkg knows)
set_up() {
  local dir="$1" installed="$2"
  mkdir -p "$dir/bin" "$dir/scripts/node" "$dir/ui/node_modules" "$dir/build"
  cp "$scripts"/{run.sh,build.sh,deps.sh,node_version.sh,test.sh} "$dir/scripts/"
  cp "$scripts/node/package.json" "$scripts/node/package-lock.json" "$dir/scripts/node/"
  # The pages' packages are in place: build.sh then leaves them.
  touch -d '2000-01-01' "$dir/ui/package-lock.json"
  touch "$dir/ui/node_modules/.package-lock.json"
  : >"$dir/log"
  printf '#!/bin/sh\necho "started" >>"%s"\n' "$dir/log" >"$dir/build/donnevale"
  # A Node.js new enough, with its npm: the Node.js choice is node_version_test.sh's.
  printf '#!/bin/sh\necho v20.20.2\n' >"$dir/bin/node"
  printf '#!/bin/sh\necho 11.0.0\n' >"$dir/bin/npm"
  printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$dir/log" >"$dir/bin/cmake"
  cat >"$dir/bin/dpkg-query" <<SH
#!/bin/sh
for p; do :; done
[ "$installed" = all ] || [ -e "$dir/installed-\$p" ] || exit 1
printf 'install ok installed'
SH
  cat >"$dir/bin/apt-get" <<SH
#!/bin/sh
[ "\$1" = update ] && { echo "\${AS:-}apt-get update" >>"$dir/log"; exit 0; }
names=""
for a; do case "\$a" in -*|install) ;; *) names="\$names \$a"; touch "$dir/installed-\$a" ;; esac; done
echo "\${AS:-}apt-get install:\$names " >>"$dir/log"
SH
  printf '#!/bin/sh\nexport AS="sudo "\nexec "$@"\n' >"$dir/bin/sudo"
  printf '#!/bin/sh\ncase "$1" in -u) echo "$FAKE_UID" ;; -un) echo someone ;; esac\n' >"$dir/bin/id"
  chmod +x "$dir/bin"/* "$dir/build/donnevale"
}

# The test command's build step, as test.sh runs it.
test_build="$(grep -o 'bash scripts/build.sh [^;]*' "$scripts/test.sh" | head -n 1)"
[[ "$test_build" == *DV_BUILD_TESTS=ON* ]] || fail "test.sh's build step reads \"$test_build\""

# What each command has installed on a machine without the packages. The log must hold each
# ;-separated part: +NAME a package installed, -NAME one not installed, cmake:ARG an argument
# of CMake's configure step, !cmake:ARG one that it lacks.
# case | command | build folder's cache (- for none) | expected
while IFS='|' read -r name command cache expect; do
  dir="$work/pkgs-${name// /-}"
  set_up "$dir" none
  [[ "$cache" == - ]] || printf '%s\n' "$cache" >"$dir/build/CMakeCache.txt"
  [[ "$command" != test ]] || command="$test_build"
  code=0
  (cd "$dir" && env -i PATH="$dir/bin:$tools" FAKE_UID=0 DV_JOBS=1 $command) >"$dir/out" 2>&1 || code=$?
  [[ "$code" == 0 ]] || fail "$name: \"$command\" exited $code: $(cat "$dir/out")"
  installed="$(grep 'apt-get install:' "$dir/log" || true)"
  configure="$(grep -v -- '--build' "$dir/log" | grep '^cmake' || true)"
  IFS=';' read -ra parts <<<"$expect"
  for part in "${parts[@]}"; do
    case "$part" in
      +*) [[ "$installed" == *" ${part#+} "* ]] || fail "$name: ${part#+} was not installed: $installed" ;;
      -*) [[ "$installed" != *" ${part#-} "* ]] || fail "$name: ${part#-} was installed: $installed" ;;
      cmake:*) [[ "$configure" == *" ${part#cmake:}"* ]] || fail "$name: CMake lacks ${part#cmake:}: $configure" ;;
      '!cmake:'*) [[ "$configure" != *" ${part#!cmake:}"* ]] || fail "$name: CMake got ${part#!cmake:}: $configure" ;;
    esac
  done
done <<'CASES'
the program's command on a fresh checkout|bash scripts/run.sh|-|+build-essential;+libwebkit2gtk-4.1-dev;+libgtk-3-dev;+libsqlite3-dev;+libcurl4-openssl-dev;+ca-certificates;-libgtest-dev;-libbenchmark-dev;-clang-16;-libc++-16-dev;-clang-format-16;-xvfb;-webkit2gtk-driver;-xserver-xorg-video-dummy;-poppler-utils;-nodejs;-npm;-curl;cmake:-DDV_BUILD_TESTS=OFF
the test command's build|test|-|+build-essential;+libwebkit2gtk-4.1-dev;+libgtest-dev;+libgmock-dev;+libbenchmark-dev;+rapidjson-dev;+clang-16;+libc++-16-dev;+libclang-rt-16-dev;+clang-format-16;+git;+xvfb;+openbox;+webkit2gtk-driver;+xdotool;+xserver-xorg-video-dummy;+poppler-utils;+python3;-nodejs;-npm;cmake:-DDV_BUILD_TESTS=ON
the program's command where the tests are built|bash scripts/run.sh|DV_BUILD_TESTS:BOOL=ON|+libgtest-dev;+clang-16;!cmake:-DDV_BUILD_TESTS=OFF
the program's command where they are not|bash scripts/run.sh|DV_BUILD_TESTS:BOOL=OFF|+libwebkit2gtk-4.1-dev;-libgtest-dev;!cmake:-DDV_BUILD_TESTS
a build by hand, CMake's defaults|bash scripts/build.sh|-|+libgtest-dev;+xvfb
a build by hand without tests|bash scripts/build.sh -DDV_BUILD_TESTS=OFF|-|+libwebkit2gtk-4.1-dev;-libgtest-dev;-xvfb
benchmarks alone|bash scripts/build.sh -DDV_BUILD_TESTS=OFF -DDV_BUILD_BENCH=ON|-|+libbenchmark-dev
the fuzzers' build|bash scripts/build.sh -DDV_BUILD_TESTS=OFF -DDV_BUILD_FUZZ=ON|-|+clang-16
tests turned off again|bash scripts/build.sh -DDV_BUILD_TESTS=off|DV_BUILD_TESTS:BOOL=ON|-libgtest-dev
the tests' packages asked for|bash scripts/deps.sh --tests|-|+libgtest-dev;+libwebkit2gtk-4.1-dev
CASES

# Without root and sudo. case | uid | sudo there | packages installed | exit | log | message
while IFS='|' read -r name uid sudo installed status expect message; do
  dir="$work/root-${name// /-}"
  set_up "$dir" "$installed"
  [[ "$sudo" == yes ]] || rm "$dir/bin/sudo"
  code=0
  env -i PATH="$dir/bin:$tools" FAKE_UID="$uid" bash "$dir/scripts/deps.sh" >"$dir/out" 2>"$dir/err" || code=$?
  [[ "$code" == "$status" ]] || fail "$name: deps.sh exited $code, expected $status: $(cat "$dir/err")"
  IFS=';' read -ra parts <<<"$expect"
  for part in "${parts[@]}"; do
    if [[ "$part" == !* ]]; then
      ! grep -qF -- "${part#!}" "$dir/log" || fail "$name: the log has \"${part#!}\": $(cat "$dir/log")"
    else
      grep -qF -- "$part" "$dir/log" || fail "$name: the log lacks \"$part\": $(cat "$dir/log")"
    fi
  done
  IFS=';' read -ra parts <<<"$message"
  for part in "${parts[@]}"; do
    [[ "$part" == - ]] || grep -qF -- "$part" "$dir/err" || fail "$name: the message lacks \"$part\": $(cat "$dir/err")"
  done
done <<'CASES'
a user with neither, packages missing|1000|no|none|1|!apt-get|these Debian packages are missing: build-essential cmake;libwebkit2gtk-4.1-dev;needs root or sudo
a user with sudo|1000|yes|none|0|sudo apt-get update;sudo apt-get install: build-essential|-
root without sudo|0|no|none|0|apt-get install: build-essential;!sudo|-
a user with neither, nothing missing|1000|no|all|0|!apt-get|-
CASES

exit "$failed"
