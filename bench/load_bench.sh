#!/usr/bin/env bash
# Sets the dataset loader against pandas.read_csv on one generated CSV of ROWS rows (default
# 1,000,000) of 100 random 0/1 features and a 0/1 label, and reports for both the wall and
# processor time spent inside the load call, and the wall time, processor time (user +
# system) and peak memory of the whole process. Processor times are the figures to compare
# on a busy machine.
#
# Usage: bash bench/load_bench.sh      (env: ROWS, BENCH_DIR; default /tmp/tarvel-load-bench)
# Installs Debian's python3-pandas (for /usr/bin/python3) and time when they are missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rows=${ROWS:-1000000}
work=${BENCH_DIR:-/tmp/tarvel-load-bench}
build=$work/build
csv=$work/binary_${rows}x100.csv
mkdir -p "$work"

missing=()
[ -x /usr/bin/time ] || missing+=(time)
/usr/bin/python3 -c 'import pandas' 2>/dev/null || missing+=(python3 python3-pandas)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_BENCH=ON \
  -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target load_bench >/dev/null

if [ ! -f "$csv" ]; then
  /usr/bin/python3 - "$csv" "$rows" <<'PY'
import random, sys
path, rows = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
with open(path, "w") as out:
    out.write(",".join([f"f{i}" for i in range(100)] + ["label"]) + "\n")
    for _ in range(rows):
        bits = format(rng.getrandbits(101), "0101b")
        out.write(",".join(bits) + "\n")
PY
fi
echo "file: $csv ($(du -m "$csv" | cut -f1) MB, $rows rows x 100 features + label)"

# Runs a command under /usr/bin/time -v; prints its own output line, then the process's wall
# time, processor time and peak resident memory.
measure() {
  local name=$1 log=$work/time.log
  shift
  local out wall cpu rss
  out=$(/usr/bin/time -v "$@" 2>"$log")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")
  printf '%s\n    %s\n    process: wall %s, cpu %s s, peak RSS %s MB\n' "$name" "$out" "$wall" "$cpu" "$rss"
}

# Page the file in once so that neither reader pays for the disk.
cat "$csv" >/dev/null
measure loader "$build/bench/load_bench" "$csv" label
measure pandas /usr/bin/python3 -c '
import sys, time
import pandas
start, startCpu = time.perf_counter(), time.process_time()
frame = pandas.read_csv(sys.argv[1])
wall, cpu = time.perf_counter() - start, time.process_time() - startCpu
print(f"load: {wall:.3f} s wall, {cpu:.3f} s cpu; {frame.shape[0]} rows x {frame.shape[1]} columns")
' "$csv"
