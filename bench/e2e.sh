#!/usr/bin/env bash
# Runs tarvel and vemmet with their default options on the training split of every dataset
# in a data directory and prints one table row per dataset and program: wall time and peak
# memory of the whole process, number of rules, total literals (features over all rules),
# the printed objective value, and the accuracy and F1 score of the learnt rule set on the
# training and the test split (a record is predicted positive when it carries every feature
# of at least one rule).
#
# Usage: bash bench/e2e.sh [DATA_DIR]   (default: ../shared/data from the repository root)
# Env:   BENCH_DIR   work directory with the build and the outputs (default /tmp/tarvel-e2e-bench)
#        BENCH_ARGS  extra options for both programs, e.g. "-t 100ms" for a quick run
#        BIN_DIR     take tarvel and vemmet from there instead of building them
# Installs Debian's time (for /usr/bin/time) and python3 when they are missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "${1:-$root/../shared/data}" && pwd)
work=${BENCH_DIR:-/tmp/tarvel-e2e-bench}
bin=${BIN_DIR:-$work/build}
read -r -a extra <<<"${BENCH_ARGS:-}"
mkdir -p "$work/out"

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
install_missing time python3
[ -n "${BIN_DIR:-}" ] || build_programs "$root" "$bin"

# Scores format i output (one itemset per line, the objective last) on a train and a test
# CSV; prints "rules literals objective train_acc train_f1 test_acc test_f1".
score() {
  /usr/bin/python3 - "$@" <<'PY'
import csv, sys

result, train, test = sys.argv[1:4]
with open(result) as f:
    lines = f.read().split("\n")[:-1]
rules = [[int(i) for i in line.split()] for line in lines[:-1]]
objective = lines[-1]

def rows(path):
    with open(path, newline="") as f:
        reader = csv.reader(r for r in f if r.strip() and not r.startswith("#"))
        header = next(reader)
        at = header.index("label")
        for row in reader:
            if row[at] in ("0", "1"):
                yield [v == "1" for k, v in enumerate(row) if k != at], row[at] == "1"

def metrics(path):
    tp = fp = fn = tn = 0
    for features, positive in rows(path):
        predicted = any(all(features[i] for i in rule) for rule in rules)
        if predicted and positive: tp += 1
        elif predicted: fp += 1
        elif positive: fn += 1
        else: tn += 1
    acc = (tp + tn) / max(1, tp + fp + fn + tn)
    f1 = 2 * tp / (2 * tp + fp + fn) if tp + fp + fn else 0.0
    return f"{acc:.4f} {f1:.4f}"

literals = sum(len(r) for r in rules)
print(len(rules), literals, objective, metrics(train), metrics(test))
PY
}

fmt="| %-13s | %-7s | %8s | %8s | %5s | %8s | %20s | %9s | %8s | %8s | %7s |\n"
printf "$fmt" dataset program "wall s" "peak MB" rules literals objective "train acc" "train F1" \
  "test acc" "test F1"
printf "$fmt" --- --- --- --- --- --- --- --- --- --- ---
for train in "$data"/*.train.csv; do
  name=$(basename "$train" .train.csv)
  test=$data/$name.test.csv
  for program in tarvel vemmet; do
    out=$work/out/$name.$program
    if ! /usr/bin/time -v -o "$out.time" "$bin/$program" -d "$train" -l label -o i \
      "${extra[@]}" >"$out.txt" 2>"$out.log"; then
      printf "$fmt" "$name" "$program" failed - - - "see $out.log" - - - -
      continue
    fi
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out.time" |
      awk -F: '{s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s}')
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out.time" |
      awk '{printf "%.1f", $1 / 1024}')
    read -r rules literals objective trainacc trainf1 testacc testf1 \
      <<<"$(score "$out.txt" "$train" "$test")"
    printf "$fmt" "$name" "$program" "$wall" "$peak" "$rules" "$literals" "$objective" \
      "$trainacc" "$trainf1" "$testacc" "$testf1"
  done
done
