#!/usr/bin/env bash
# How learning on a Dask cluster grows with the rows and the workers: adult's raw training
# rows repeated to each size (as bench/scale.sh repeats them, a seeded fraction FLIP of the
# labels swapped in every copy after the first), written as FILES CSV files, read by a
# LocalCluster of W worker processes (one thread each) with dask.dataframe.read_csv, and the
# steps of bench/dask_scale.py timed: the encoding's round trip, the fit on the Dask
# collections (and, with 0 workers, the same fit in one process), the block-wise predict of every training
# row and of adult.test with its accuracy. One line a step: wall, CPU of the driver and the
# workers, the driver's peak RSS, the largest and the summed peak RSS of the workers, their
# bytes per row.
#
# Usage: bash bench/dask_scale.sh [DATA_DIR]   (default: ../shared/data from the repository root)
# Env:   BENCH_DIR   scratch folder (default /tmp/tarvel-dask-bench); tables are kept there and
#                    reused by later runs
#        BUILD_DIR   a build folder whose python/ holds the package (default: $BENCH_DIR/build,
#                    built here)
#        SIZES       row counts (default "1000000 4000000")
#        WORKERS     worker processes (default "1 2 4")
#        FILES       CSV files each table is written as (default 16)
#        FLIP        fraction of labels swapped (default 0.01)
#        PARAMS      the classifier's parameters as JSON (default: none, its defaults), e.g.
#                    '{"cv": 0}' for the same setting on the cluster and on one machine
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "${1:-$root/../shared/data}" && pwd)
work=${BENCH_DIR:-/tmp/tarvel-dask-bench}
build=${BUILD_DIR:-$work/build}
read -r -a sizes <<<"${SIZES:-1000000 4000000}"
read -r -a workers <<<"${WORKERS:-1 2 4}"
files=${FILES:-16}
flip=${FLIP:-0.01}
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
install_missing python3
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target rulesets >/dev/null
fi

raw="$work/adult.data.csv"
test_csv="$work/adult.test.csv"
[ -f "$raw" ] || gzip -dc "$data/raw/adult.data.gz" >"$raw"
# adult.test starts with a line that is no row in some copies; the header is the first row
# that names the columns.
[ -f "$test_csv" ] || gzip -dc "$data/raw/adult.test.gz" | sed -n '/^age/,$p' >"$test_csv"

# The table of $1 rows as $files CSV files, each with the header; prints their paths.
files_of() {
  local dir="$work/adult-$1-$files"
  if [ ! -f "$dir/done" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    repeat_rows "$raw" "$1" "$flip" | awk -v parts="$files" -v rows="$1" -v dir="$dir" '
      NR == 1 { header = $0; next }
      {
        part = int((NR - 2) * parts / rows)
        path = sprintf("%s/part-%03d.csv", dir, part)
        if (!(path in started)) { print header > path; started[path] = 1 }
        print > path
      }'
    touch "$dir/done"
  fi
  ls "$dir"/part-*.csv
}

printf "%9s %5s %7s %-8s %8s %8s %9s %9s %9s %9s %s\n" rows files workers step wall cpu \
  driver_MB worker_MB workers_MB bytes/row figure
for rows in "${sizes[@]}"; do
  mapfile -t paths < <(files_of "$rows")
  for w in "${workers[@]}"; do
    BENCH_DIR="$work" PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/dask_scale.py" "$w" "$test_csv" \
      "${paths[@]}"
  done
done
