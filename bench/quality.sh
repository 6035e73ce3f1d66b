#!/usr/bin/env bash
# Test-split quality of both programs on every shared dataset, with their defaults, with
# -cv 5 and with -cv 5 -negate 1 (settings chosen on the training split only), beside the figures of known rule
# learners and trees on the same splits (JRip = RIPPER; "best" = the best of RIPPER, PART,
# C4.5 and CART of depth 3, 5 and unlimited).
#
# raw-adult (not in the default list) learns from the raw adult table of ../shared/data/raw/
# with -bins (the learner binarises the raw columns itself) and scores the saved model on the
# raw test rows with rulemodel eval, beside learners that read the same raw columns.
#
# Usage: bash bench/quality.sh [dataset ...]
# Env:   BIN_DIR   default build; CV, default 5;
#        RAW_ARGS  binarising options of the raw-adult runs (default "-bins 5")
# Prints one Markdown table: test accuracy, test F1 of the positive class, rules, literals and
# wall time of every run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build}
data=$root/../shared/data
cv=${CV:-5}
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(breast-cancer house-votes tic-tac-toe kr-vs-kp mushroom adult)

# JRip accuracy / F1 / literals, best accuracy, best F1.
declare -A peers=(
  [breast-cancer]=".698 / .409 / 6 | .756 | .488"
  [house-votes]=".970 / .960 / 8 | .970 | .960"
  [tic-tac-toe]=".979 / .984 / 24 ¬ | .979 | .984"
  [kr-vs-kp]=".992 / .992 / 42 ¬ | .994 | .994"
  [mushroom]=".9988 / .9987 / 8 | 1.000 | 1.000"
  [adult]=".842 / .628 / 171 | .845 | .643"
  [raw-adult]=".846 / .644 / - | .865 | .686"
)
read -r -a raw_args <<<"${RAW_ARGS:--bins 5}"

# The test column of a -test report and the wall time: "accuracy F1 rules literals seconds".
run() {
  local program=$1 set=$2
  shift 2
  local start end err
  err=$(mktemp)
  start=$(date +%s%N)
  "$bin/$program" -d "$data/$set.train.csv" -l label -test "$data/$set.test.csv" "$@" \
    > /dev/null 2> "$err"
  end=$(date +%s%N)
  awk -v wall="$(((end - start) / 1000000))" '
    / rules, [0-9]+ literals$/ { rules = $1; literals = $3 }
    /^accuracy / { accuracy = $3 }
    /^F1 / { f1 = $3 }
    END { printf "%.4f | %.4f | %d | %d | %.1f", accuracy, f1, rules, literals, wall / 1000 }' "$err"
  rm -f "$err"
}

# The same figures for the raw adult table: learnt with the raw-table options, saved, and
# scored by rulemodel on the test rows (whose labels end in a full stop).
run_raw() {
  local program=$1
  shift
  local start end work
  work=$(mktemp -d)
  start=$(date +%s%N)
  "$bin/$program" -d <(zcat "$data/raw/adult.data.gz") -l income -positive '>50K' \
    "${raw_args[@]}" -save "$work/model.json" "$@" > /dev/null 2> /dev/null
  end=$(date +%s%N)
  "$bin/rulemodel" eval -m "$work/model.json" \
    -d <(zcat "$data/raw/adult.test.gz" | sed 's/\.$//') > "$work/report" 2> /dev/null
  awk -v wall="$(((end - start) / 1000000))" '
    / rules, [0-9]+ literals$/ { rules = $1; literals = $3 }
    /^accuracy / { accuracy = $2 }
    /^F1 / { f1 = $2 }
    END { printf "%.4f | %.4f | %d | %d | %.1f", accuracy, f1, rules, literals, wall / 1000 }' \
    "$work/report"
  rm -rf "$work"
}

echo "| dataset | JRip acc / F1 / literals | best acc | best F1 | program | run | test acc | test F1 | rules | literals | wall s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for set in "${sets[@]}"; do
  if [ "$set" = raw-adult ]; then
    for program in tarvel vemmet; do
      echo "| $set | ${peers[$set]} | $program | ${raw_args[*]} | $(run_raw "$program") |"
      echo "| $set | ${peers[$set]} | $program | ${raw_args[*]} -cv $cv | $(run_raw "$program" -cv "$cv") |"
    done
    continue
  fi
  for program in tarvel vemmet; do
    echo "| $set | ${peers[$set]} | $program | defaults | $(run "$program" "$set") |"
    echo "| $set | ${peers[$set]} | $program | -cv $cv | $(run "$program" "$set" -cv "$cv") |"
    echo "| $set | ${peers[$set]} | $program | -cv $cv -negate 1 | $(run "$program" "$set" -cv "$cv" -negate 1) |"
  done
done
