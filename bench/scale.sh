#!/usr/bin/env bash
# How both programs grow with the rows: makes large tables deterministically in a scratch
# folder and runs tarvel and vemmet on them with their defaults, with -p 1 and -p 2, printing
# wall time, CPU time (user + system), peak memory and memory per row for each size. Each
# table is first loaded alone (bench/load_bench.cc, program "load"); every line then also
# shows the bitmaps' own size (bitmap_MB, as load_bench and the programs' log report it) and
# the peak memory as a multiple of it (peak/bits).
#
# Two kinds of table, both written to BENCH_DIR (never to the repository):
#   adult     adult's training split repeated until it has the rows asked for; in every copy
#             after the first, a seeded fraction FLIP of the labels is flipped, so the copies
#             are not exact duplicates;
#   planted   FEATURES random 0/1 features (each 1 with probability 0.3) and a label that is
#             the OR of three planted rules of two or three features, with a seeded fraction
#             FLIP of the labels flipped.
#
# Usage: bash bench/scale.sh [DATA_DIR]   (default: ../shared/data from the repository root)
# Env:   BENCH_DIR   scratch folder (default /tmp/tarvel-scale-bench); tables are kept there and
#                    reused by later runs
#        BIN_DIR     take tarvel, vemmet and load_bench (the build folder's bench/) from
#                    there instead of building them
#        BASE_BIN_DIR tarvel and vemmet to compare with (say an older commit's build): each
#                    run of theirs comes right before the same run of BIN_DIR's, on a line
#                    whose program is marked "(base)", so that both see the same machine load
#        SIZES       row counts (default "100000 1000000 4000000"; add 10000000 where the
#                    machine has the time)
#        KINDS       tables to run (default "adult planted")
#        FEATURES    features of the planted table (default 100)
#        FLIP        fraction of labels flipped (default 0.01)
#        PARALLEL    the -p values (default "1 2")
#        BENCH_ARGS  extra options for every run
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "${1:-$root/../shared/data}" && pwd)
work=${BENCH_DIR:-/tmp/tarvel-scale-bench}
bin=${BIN_DIR:-$work/build}
base=${BASE_BIN_DIR:-}
read -r -a sizes <<<"${SIZES:-100000 1000000 4000000}"
read -r -a kinds <<<"${KINDS:-adult planted}"
read -r -a parallel <<<"${PARALLEL:-1 2}"
read -r -a extra <<<"${BENCH_ARGS:-}"
features=${FEATURES:-100}
flip=${FLIP:-0.01}
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
install_missing time
if [ -z "${BIN_DIR:-}" ]; then
  build_programs "$root" "$bin"
  cmake -S "$root" -B "$bin" -DTARVEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$bin" -j2 --target load_bench >/dev/null
fi

# adult's training rows, copied until there are $1 rows (repeat_rows).
make_adult() {
  repeat_rows "$data/adult.train.csv" "$1" "$flip"
}

# $1 rows of $features random features and a label made of three planted rules.
make_planted() {
  awk -v rows="$1" -v f="$features" -v flip="$flip" '
    BEGIN {
      srand(7)
      header = ""
      for (j = 0; j < f; j++) header = header "f" j ","
      print header "label"
      for (i = 0; i < rows; i++) {
        line = ""
        for (j = 0; j < f; j++) { v[j] = rand() < 0.3 ? 1 : 0; line = line v[j] "," }
        y = (v[0] && v[1]) || (v[2] && v[3] && v[4]) || (v[5] && v[6])
        if (rand() < flip) y = !y
        print line (y ? 1 : 0)
      }
    }'
}

table_of() {
  local path="$work/$1-$2.csv"
  if [ ! -f "$path" ]; then "make_$1" "$2" >"$path.tmp" && mv "$path.tmp" "$path"; fi
  echo "$path"
}

# Prints "wall cpu peak_kb" of one run; its standard output and error go to $work/run.txt.
timed() {
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" "$@" >"$work/run.txt" 2>&1 || true
  awk 'END { printf "%.2f %.2f %d", $1, $2 + $3, $4 }' "$work/time.txt"
}

# Prints one line of the table; $8 is the bitmaps' size in bytes.
report() {
  awk -v k="$1" -v g="$2" -v r="$3" -v p="$4" -v w="$5" -v c="$6" -v m="$7" -v b="$8" 'BEGIN {
    printf "%-8s %-12s %9d %-3s %8.2f %8.2f %9.1f %10.1f %9.2f %10.1f %9.2f\n",
           k, g, r, p, w, c, m / 1024, m * 1024 / r, c * 1e6 / r, b / 1e6, m * 1024 / b }'
}

printf "%-8s %-12s %9s %-3s %8s %8s %9s %10s %9s %10s %9s\n" \
  table program rows p wall cpu peak_MB bytes/row cpu/Mrow bitmap_MB peak/bits
for kind in "${kinds[@]}"; do
  for rows in "${sizes[@]}"; do
    path=$(table_of "$kind" "$rows")
    read -r wall cpu peak <<<"$(timed "$bin/bench/load_bench" "$path" label)"
    bits=$(sed -n 's/.*bitmaps \([0-9]*\) bytes.*/\1/p' "$work/run.txt")
    report "$kind" load "$rows" - "$wall" "$cpu" "$peak" "$bits"
    for prog in tarvel vemmet; do
      for p in "${parallel[@]}"; do
        args=(-d "$path" -l label -p "$p" "${extra[@]}")
        if [ -n "$base" ]; then
          read -r wall cpu peak <<<"$(timed "$base/$prog" "${args[@]}")"
          report "$kind" "$prog(base)" "$rows" "$p" "$wall" "$cpu" "$peak" "$bits"
        fi
        read -r wall cpu peak <<<"$(timed "$bin/$prog" "${args[@]}")"
        report "$kind" "$prog" "$rows" "$p" "$wall" "$cpu" "$peak" "$bits"
      done
    done
  done
done
