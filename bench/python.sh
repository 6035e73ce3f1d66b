#!/usr/bin/env bash
# The Python package beside the programs on raw adult (bins 5, one thread): fitting a pandas
# DataFrame of the raw columns against tarvel on the same CSV, and predicting the 16,281 test
# rows against rulemodel predict, RUNS times each (default 3), the two sides alternating.
# For every run: the process's wall time, processor time (user + system) and peak memory
# (/usr/bin/time), and for Python the time inside fit / predict alone (reading the CSV into
# pandas is not part of the comparison). Processor times are the figures to compare on a
# busy machine.
#
# Usage: bash bench/python.sh      (env: RUNS, BENCH_DIR; default /tmp/tarvel-python-bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
runs=${RUNS:-3}
work=${BENCH_DIR:-/tmp/tarvel-python-bench}
build=$work/build
mkdir -p "$work"
install_missing time python3

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target tarvel rulemodel rulesets >/dev/null

train=$work/adult.train.csv
test=$work/adult.test.csv
zcat "$root/../shared/data/raw/adult.data.gz" >"$train"
zcat "$root/../shared/data/raw/adult.test.gz" | sed 's/\.$//' >"$test"
export PYTHONPATH=$build/python

# Runs a command under /usr/bin/time; prints its name, the last line it printed and the process's
# wall time, processor time and peak resident memory.
measure() {
  local name=$1 log=$work/time.log
  shift
  local out
  out=$(/usr/bin/time -f '%e %U %S %M' -o "$log" "$@" | tail -1)
  awk -v name="$name" -v out="$out" '{printf "%-16s wall %6.2f s, cpu %6.2f s, peak RSS %5.0f MB  %s\n", name, $1, $2 + $3, $4 / 1024, out}' "$log"
}

# The peak memory of the fit beyond the interpreter, pandas and the table: how far the peak
# resident size rose during the call.
python_fit='
import resource, sys, time, warnings
import pandas as pd
import rulesets
table = pd.read_csv(sys.argv[1], skipinitialspace=True)
X, y = table.drop(columns="income"), table["income"]
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start, cpu = time.perf_counter(), time.process_time()
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    model = rulesets.TarvelClassifier(bins=5, n_jobs=1, positive_class=">50K").fit(X, y)
rise = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak) / 1024
print(f"fit: {time.perf_counter() - start:.2f} s wall, {time.process_time() - cpu:.2f} s cpu, "
      f"peak RSS +{rise:.0f} MB, {len(model.rules_)} rules")
model.save(sys.argv[2])
'
python_predict='
import sys, time
import pandas as pd
import rulesets
model = rulesets.load(sys.argv[1])
rows = pd.read_csv(sys.argv[2], skipinitialspace=True).drop(columns="income")
start, cpu = time.perf_counter(), time.process_time()
predicted = model.predict(rows)
print(f"predict: {time.perf_counter() - start:.3f} s wall, {time.process_time() - cpu:.3f} s "
      f"cpu, {len(predicted)} rows")
'

echo "fit: raw adult, 32,561 rows, -bins 5 -p 1"
for run in $(seq "$runs"); do
  measure "tarvel" "$build/tarvel" -d "$train" -l income -positive '>50K' -bins 5 -p 1 -quiet \
    -save "$work/cli.json" -o i
  measure "python fit" /usr/bin/python3 -c "$python_fit" "$train" "$work/python.json"
done
run_options='"[pdov]":\|"save":\|"quiet":'
cmp -s <(grep -v "$run_options" "$work/cli.json") <(grep -v "$run_options" "$work/python.json") &&
  echo "(the same model file but for the run options)" ||
  echo "(the model files differ beyond the run options: diff $work/cli.json $work/python.json)"

echo "predict: the 16,281 test rows with the model tarvel saved"
for run in $(seq "$runs"); do
  measure "rulemodel" sh -c "'$build/rulemodel' predict -m '$work/cli.json' -d '$test' | wc -l"
  measure "python predict" /usr/bin/python3 -c "$python_predict" "$work/cli.json" "$test"
done
