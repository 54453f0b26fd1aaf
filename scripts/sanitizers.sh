#!/usr/bin/env bash
# Builds the C++ suite a second time into build-asan/, with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC), and runs it: a memory fault, a leak or undefined
# behaviour fails the test that meets it. The pages are embedded, as the window
# tests on a virtual display show them; their own tests run once, in the main build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Run alone too: the test libraries and displays are among the tests' packages.
bash scripts/deps.sh --tests

# No vptr check: WebKit's JavaScript engine is built without RTTI, and the check
# fails on its objects in the standard library's shared_ptr code it calls into.
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build-asan -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DDV_BUILD_TESTS=ON -DDV_BUILD_UI=ON "$@"
cmake --build build-asan --parallel "$(nproc)"

checks="abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ASAN_OPTIONS="detect_leaks=1:$checks" \
  ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600 -E '^desktop_display_tests$'
# GTK, fontconfig and WebKit keep allocations until the process ends, and their
# stacks stop at their first frame (no frame pointers), so a leak report there
# cannot be told from one of ours: these tests count the freed windows and views
# themselves, and every other check stays on.
ASAN_OPTIONS="detect_leaks=0:$checks" \
  ctest --test-dir build-asan --output-on-failure --timeout 600 -R '^desktop_display_tests$'
