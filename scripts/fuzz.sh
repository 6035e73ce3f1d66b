#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a while; a crash, a sanitizer report or a
# broken check fails the script and leaves the input in build-fuzz/.
#
#   bash scripts/fuzz.sh            one minute per target (what CI runs)
#   bash scripts/fuzz.sh 3600       an hour per target, by hand
#
# New interesting inputs go to build-fuzz/corpus-<target>/; the committed seed corpus in
# fuzz/corpus/ is only read. Copy an input there when it should seed every later run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_BUILD_TESTS=OFF \
  -DTARVEL_BUILD_FUZZ=ON -DTARVEL_SANITIZE=address,undefined > /dev/null
cmake --build build-fuzz -j2 --target csv_fuzz options_fuzz raw_table_fuzz model_fuzz

for target in csv options raw_table model; do
  work="build-fuzz/corpus-$target"
  log="build-fuzz/$target.log"
  mkdir -p "$work"
  # Model files may nest deep or hold long values only in inputs far past 4 KB.
  max_len=4096
  if [[ $target == model ]]; then max_len=200000; fi
  echo "fuzzing $target for ${seconds}s"
  if ! "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="build-fuzz/${target}-" -print_final_stats=1 \
      "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target failed; the input is in build-fuzz/"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$log"
done
