#!/usr/bin/env bash
# Explaining a million rows: a model learnt by vemmet on the shared adult split (0/1
# features) is applied to its test rows repeated to ROWS rows (default 1,000,000), by
# rulemodel predict without and with -explain, and by the Python package's predict_proba and
# explain(X, closest=True). Reports wall time, processor time (user + system) and peak memory
# of each rulemodel run, and wall and processor time of each Python call with the process's
# peak memory. Processor times are the figures to compare on a busy machine.
#
# Usage: bash bench/explain.sh      (env: ROWS, BENCH_DIR; default /tmp/tarvel-explain-bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
rows=${ROWS:-1000000}
work=${BENCH_DIR:-/tmp/tarvel-explain-bench}
build=$work/build
data=$root/../shared/data
mkdir -p "$work"
install_missing time python3

build_programs "$root" "$build"
cmake --build "$build" -j2 --target rulemodel rulesets >/dev/null

model=$work/model.json
"$build/vemmet" -d "$data/adult.train.csv" -l label -p 2 -quiet -save "$model" >/dev/null
csv=$work/adult_${rows}.csv
if [ ! -f "$csv" ]; then
  /usr/bin/python3 - "$data/adult.test.csv" "$csv" "$rows" <<'PY'
import sys
source, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(source) as f:
    header, *lines = f.read().splitlines()
with open(path, "w") as out:
    out.write(header + "\n")
    for i in range(rows):
        out.write(lines[i % len(lines)] + "\n")
PY
fi

rules=$(/usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["rules"]))' "$model")
echo "rows: $rows; model: $rules rules of vemmet on adult"
for explain in "" -explain; do
  /usr/bin/time -f "rulemodel predict ${explain:-(no -explain)}: wall %es, cpu %Us+%Ss, peak %MkB" \
    "$build/rulemodel" predict -m "$model" -d "$csv" $explain >/dev/null
done

PYTHONPATH=$build/python /usr/bin/python3 - "$model" "$csv" <<'PY'
import resource, sys, time
import pandas as pd
import rulesets
model, frame = rulesets.load(sys.argv[1]), pd.read_csv(sys.argv[2])
X = frame.drop(columns="label")
for name, call in (("predict_proba", lambda: model.predict_proba(X)),
                   ("explain(X, closest=True)", lambda: model.explain(X, closest=True))):
    wall, cpu = time.perf_counter(), time.process_time()
    call()
    print(f"python {name}: wall {time.perf_counter() - wall:.2f}s, "
          f"cpu {time.process_time() - cpu:.2f}s")
print(f"python peak: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}kB")
PY
