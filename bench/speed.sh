#!/usr/bin/env bash
# Wall and CPU time of tarvel and vemmet with their default options on the training split
# of every dataset in a data directory and on adult's training rows repeated 8 times, with
# -p 1 and -p 2. With BASE_BIN_DIR set, the same runs of a second pair of binaries (say an
# older commit's) alternate with them, so that before and after see the same machine load.
#
# Usage: bash bench/speed.sh [DATA_DIR]   (default: ../shared/data from the repository root)
# Env:   BENCH_DIR     work directory (default /tmp/tarvel-speed-bench)
#        BIN_DIR       take tarvel and vemmet from there instead of building them
#        BASE_BIN_DIR  binaries to compare with (optional)
#        BENCH_ARGS    extra options for every run, e.g. "-e 3 -k 8"
#        DATASETS      space-separated dataset names (default: every *.train.csv, then adult-x8)
# Prints one row per dataset, program and -p: wall and CPU (user + system) seconds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "${1:-$root/../shared/data}" && pwd)
work=${BENCH_DIR:-/tmp/tarvel-speed-bench}
bin=${BIN_DIR:-$work/build}
base=${BASE_BIN_DIR:-}
read -r -a extra <<<"${BENCH_ARGS:-}"
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
install_missing time
[ -n "${BIN_DIR:-}" ] || build_programs "$root" "$bin"

# adult's training rows 8 times over: how the cost grows with rows.
if [ -f "$data/adult.train.csv" ] && [ ! -f "$work/adult-x8.train.csv" ]; then
  {
    head -n 1 "$data/adult.train.csv"
    for _ in 1 2 3 4 5 6 7 8; do tail -n +2 "$data/adult.train.csv"; done
  } >"$work/adult-x8.train.csv"
fi

path_of() {
  if [ "$1" = adult-x8 ]; then echo "$work/adult-x8.train.csv"; else echo "$data/$1.train.csv"; fi
}

# Prints "wall cpu" of one run.
timed() {
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" >/dev/null 2>&1 || true
  awk 'END { printf "%.2f %.2f", $1, $2 + $3 }' "$work/time.txt"
}

if [ -n "${DATASETS:-}" ]; then
  read -r -a sets <<<"$DATASETS"
else
  sets=()
  for f in "$data"/*.train.csv; do sets+=("$(basename "$f" .train.csv)"); done
  [ -f "$work/adult-x8.train.csv" ] && sets+=(adult-x8)
fi

if [ -n "$base" ]; then
  printf "%-14s %-7s %-3s %8s %8s %9s %9s\n" dataset program p wall cpu base_wall base_cpu
else
  printf "%-14s %-7s %-3s %8s %8s\n" dataset program p wall cpu
fi
for d in "${sets[@]}"; do
  for prog in tarvel vemmet; do
    for p in 1 2; do
      args=(-d "$(path_of "$d")" -l label -p "$p" "${extra[@]}")
      read -r wall cpu <<<"$(timed "$bin/$prog" "${args[@]}")"
      if [ -n "$base" ]; then
        read -r bwall bcpu <<<"$(timed "$base/$prog" "${args[@]}")"
        printf "%-14s %-7s %-3s %8s %8s %9s %9s\n" "$d" "$prog" "$p" "$wall" "$cpu" "$bwall" "$bcpu"
      else
        printf "%-14s %-7s %-3s %8s %8s\n" "$d" "$prog" "$p" "$wall" "$cpu"
      fi
    done
  done
done
