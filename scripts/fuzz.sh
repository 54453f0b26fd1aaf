#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and libc++ (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for FUZZ_SECONDS
# (60 by default), seeded from the reference cases of its reader
# (tests/fixtures/reference) or from fuzz/corpus/<target>. Any crash, leak or broken
# check fails the script; its input is kept in build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Run alone too: its clang 16 and libc++ are among the tests' packages.
bash scripts/deps.sh --tests

seconds="${FUZZ_SECONDS:-60}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build-fuzz -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
  -DCMAKE_CXX_FLAGS="-stdlib=libc++ -fsanitize=fuzzer-no-link $sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-stdlib=libc++ $sanitizers" \
  -DDV_BUILD_FUZZ=ON -DDV_BUILD_TESTS=OFF -DDV_BUILD_DESKTOP=OFF -DDV_BUILD_UI=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_archive_reader fuzz_command_arguments fuzz_csv_reader

reference=tests/fixtures/reference
declare -A seeds=(
  [archive_reader]="$reference/archive $reference/ids"
  [command_arguments]="fuzz/corpus/command_arguments"
  [csv_reader]="$reference/csv-equipes $reference/csv-individuel"
)

mkdir -p build-fuzz/artifacts
for target in archive_reader command_arguments csv_reader; do
  # A working corpus of its own: the seeds in the repository stay as they are.
  corpus="build-fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  mkdir -p "$corpus"
  echo "Fuzzing $target for ${seconds} s"
  if ! UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$target" "$corpus" ${seeds[$target]} \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="build-fuzz/artifacts/$target-" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$target failed; the input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$log"
done
