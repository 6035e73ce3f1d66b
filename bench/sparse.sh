#!/usr/bin/env bash
# A sparse 0/1 matrix (a bag of words: ROWS x COLS, DENSITY of ones; default 200,000 x 2,000
# at 1 %) fitted by TarvelClassifier as scipy.sparse CSR and as its dense float64 form
# (what X.toarray() gave before sparse input was read), each in its own process, the two
# alternating RUNS times (default 1). For every run: the process's wall time, processor
# time (user + system) and peak resident memory (/usr/bin/time), and the time inside fit
# alone; both fits must learn the same rules.
#
# Usage: bash bench/sparse.sh   (env: ROWS, COLS, DENSITY, RUNS, BENCH_DIR; default
#                                 /tmp/tarvel-sparse-bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
runs=${RUNS:-1}
work=${BENCH_DIR:-/tmp/tarvel-sparse-bench}
build=$work/build
mkdir -p "$work"
install_missing time python3

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rulesets >/dev/null
export PYTHONPATH=$build/python

fit='
import sys, time
import numpy as np, scipy.sparse as sp
import rulesets
form, rows, cols, density = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
X = sp.random(rows, cols, density=density, format="csr", random_state=np.random.default_rng(0),
              data_rvs=np.ones)
words = X.tocsc()
y = (words[:, 0].toarray().ravel() + words[:, 1].toarray().ravel()) > 0
y[::7] = ~y[::7]
if form == "dense":
    X = X.toarray()
start, cpu = time.perf_counter(), time.process_time()
model = rulesets.TarvelClassifier(max_rules=2, n_jobs=2, random_state=0).fit(X, y)
print(f"fit {time.perf_counter() - start:.2f} s wall, {time.process_time() - cpu:.2f} s cpu;",
      " | ".join(model.rules_["text"]))
'

measure() {
  local name=$1 log=$work/time.log
  shift
  local out
  out=$(/usr/bin/time -f '%e %U %S %M' -o "$log" "$@" | tail -1)
  awk -v name="$name" -v out="$out" '{printf "%-7s wall %7.2f s, cpu %7.2f s, peak RSS %6.0f MB  %s\n", name, $1, $2 + $3, $4 / 1024, out}' "$log"
}

shape=("${ROWS:-200000}" "${COLS:-2000}" "${DENSITY:-0.01}")
echo "${shape[0]} x ${shape[1]} at density ${shape[2]}"
for ((run = 1; run <= runs; run++)); do
  measure dense /usr/bin/python3 -c "$fit" dense "${shape[@]}"
  measure sparse /usr/bin/python3 -c "$fit" sparse "${shape[@]}"
done
