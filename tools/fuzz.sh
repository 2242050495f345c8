#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang, the address and undefined-behaviour
# sanitizers on, and gives each a short run. Any finding (a crash, a sanitizer report, a
# broken property, a leak, a slow input) fails, and its input is kept in build-fuzz/findings/.
#   tools/fuzz.sh                  30 s per target
#   tools/fuzz.sh 300              300 s per target
#   FUZZ_SECONDS=300 tools/fuzz.sh
# Replay a finding with: build-fuzz/bin/<Target> build-fuzz/findings/<Target>-crash-…
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-30}}"
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/fuzz.sh [seconds per target]" >&2
  exit 2
fi

tools/install-deps.sh --checks

build=build-fuzz
targets=()
for source in fuzz/*Fuzzer.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DQUORVEL_BUILD_FUZZ=ON -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Every input is written to a file and synced: in memory where the system offers it.
# libFuzzer ends without cleaning up, so each run gets a folder that is removed after it.
scratch_root=/dev/shm
[[ -d $scratch_root && -w $scratch_root ]] || scratch_root="$PWD/$build"
scratch=""
trap 'if [[ -n $scratch ]]; then rm -rf "$scratch"; fi' EXIT

mkdir -p "$build/findings" "$build/fuzz-logs"
failed=()
for target in "${targets[@]}"; do
  # The corpus grows from run to run in the build directory; fuzz/corpus/ holds the
  # committed seeds, which are only read.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  [[ -d fuzz/corpus/$target ]] && seeds=("fuzz/corpus/$target")
  echo "== $target: $seconds s"
  scratch=$(mktemp -d "$scratch_root/quorvel-fuzz.XXXXXX")
  log="$build/fuzz-logs/$target.log"
  if ! TMPDIR="$scratch" "$build/bin/$target" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      "$corpus" "${seeds[@]}" 2> "$log"; then
    failed+=("$target")
    tail -n 60 "$log"
  fi
  rm -rf "$scratch"
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
    "$log" | sed 's/^/   /' || true
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Findings in: ${failed[*]} (inputs in $build/findings/, logs in $build/fuzz-logs/)" >&2
  exit 1
fi
echo "No findings in ${#targets[@]} targets, $seconds s each."
