#!/usr/bin/env bash
# Test-split quality of both programs and the Python classifiers on every shared table (the raw
# tables of ../shared/data/bench/, the six 0/1 splits, raw adult), beside depth-5 trees, a
# logistic regression and the peers' figures recorded for the same splits: bench/tables.py,
# run on a release build of this repository. Every argument goes to bench/tables.py
# (--configs, --tables, --cli-args, --py-params, --py-positive, --jobs, --out, --json,
# --compare; --help lists them).
#
# Usage: bash bench/tables.sh [--jobs 4] [--cli-args "-bins 5 -cv 5"] [--json run.json] ...
#        bash bench/tables.sh --compare before.json after.json
# Env:   BENCH_DIR  scratch folder and its build (default /tmp/tarvel-tables-bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
work=${BENCH_DIR:-/tmp/tarvel-tables-bench}
build=$work/build
mkdir -p "$work"
install_missing python3

# --compare (as the first argument) reads two runs' figures and needs no build.
if [ "${1:-}" != --compare ]; then
  build_programs "$root" "$build"
  cmake --build "$build" -j2 --target rulemodel rulesets >/dev/null
fi

PYTHONPATH=$build/python exec /usr/bin/python3 "$root/bench/tables.py" --bin "$build" \
  --work "$work" "$@"
