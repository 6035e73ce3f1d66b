#!/usr/bin/env bash
# The threads a run starts when -p is left out: wall time, CPU time (user + system) and peak
# memory of tarvel and vemmet with their default -p, beside the same runs of a second pair
# of binaries (BASE_BIN_DIR, say an older commit's), alternating run by run so that both see
# the same machine load; then -p 1 .. 15 of the current binaries on the larger tables, to
# show where threads start to pay; then the default -p under an affinity mask of one CPU
# (taskset -c 0), as a container with one CPU runs.
#
# Usage: bash bench/default_threads.sh [DATA_DIR]   (default: ../shared/data)
# Env:   BENCH_DIR     work directory (default /tmp/tarvel-threads-bench)
#        BIN_DIR       take tarvel and vemmet from there instead of building them
#        BASE_BIN_DIR  binaries to compare with (optional)
#        REPEATS       runs of each case (default 3); the table shows the median of each
# Prints one row per table, program and case: rows, wall seconds, CPU seconds, peak MB.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "${1:-$root/../shared/data}" && pwd)
work=${BENCH_DIR:-/tmp/tarvel-threads-bench}
bin=${BIN_DIR:-$work/build}
base=${BASE_BIN_DIR:-}
repeats=${REPEATS:-3}
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
install_missing time
[ -n "${BIN_DIR:-}" ] || build_programs "$root" "$bin"

# adult's training rows repeated: how the payoff of threads grows with rows.
for times in 8 32; do
  out="$work/adult-x$times.train.csv"
  [ -f "$out" ] && continue
  {
    head -n 1 "$data/adult.train.csv"
    for _ in $(seq "$times"); do tail -n +2 "$data/adult.train.csv"; done
  } >"$out"
done

path_of() {
  case "$1" in
    adult-x*) echo "$work/$1.train.csv" ;;
    *) echo "$data/$1.train.csv" ;;
  esac
}

# Appends "wall cpu peak_mb" of one run to the file $1; the rest is the command.
timed() {
  local into=$1
  shift
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$work/time.txt" >>"$into"
}

# The median of each column of the file $1.
median() {
  for col in 1 2 3; do
    cut -d' ' -f"$col" "$1" | sort -n | awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
  done
}

row() {
  printf "%-12s %-7s %-24s %8s %7s %7s %8s\n" "$@"
}

row table program case rows wall cpu peak_mb
for d in breast-cancer house-votes kr-vs-kp mushroom adult adult-x8 adult-x32; do
  file=$(path_of "$d")
  rows=$(($(wc -l <"$file") - 1))
  for prog in tarvel vemmet; do
    rm -f "$work"/now.txt "$work"/before.txt
    for _ in $(seq "$repeats"); do
      timed "$work/now.txt" "$bin/$prog" -d "$file" -l label
      [ -n "$base" ] && timed "$work/before.txt" "$base/$prog" -d "$file" -l label
    done
    # shellcheck disable=SC2046 # median prints three words on purpose
    row "$d" "$prog" "default -p" "$rows" $(median "$work/now.txt")
    # shellcheck disable=SC2046
    [ -n "$base" ] && row "$d" "$prog" "default -p, before" "$rows" $(median "$work/before.txt")
  done
done

for d in adult adult-x8 adult-x32; do
  file=$(path_of "$d")
  rows=$(($(wc -l <"$file") - 1))
  for p in 1 2 4 8 15; do
    rm -f "$work"/now.txt
    for _ in $(seq "$repeats"); do timed "$work/now.txt" "$bin/tarvel" -d "$file" -l label -p "$p"; done
    # shellcheck disable=SC2046
    row "$d" tarvel "-p $p" "$rows" $(median "$work/now.txt")
  done
done

if command -v taskset >/dev/null; then
  file=$(path_of adult-x32)
  rows=$(($(wc -l <"$file") - 1))
  rm -f "$work"/now.txt "$work"/before.txt
  for _ in $(seq "$repeats"); do
    timed "$work/now.txt" taskset -c 0 "$bin/tarvel" -d "$file" -l label
    [ -n "$base" ] && timed "$work/before.txt" taskset -c 0 "$base/tarvel" -d "$file" -l label
  done
  # shellcheck disable=SC2046
  row adult-x32 tarvel "taskset -c 0" "$rows" $(median "$work/now.txt")
  # shellcheck disable=SC2046
  [ -n "$base" ] && row adult-x32 tarvel "taskset -c 0, before" "$rows" $(median "$work/before.txt")
fi
