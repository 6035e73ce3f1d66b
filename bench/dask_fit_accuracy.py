"""Test accuracy of a fit on a Dask DataFrame against the same fit on one machine.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_fit_accuracy.py [table] [parts...]

Reads ../shared/data/<table>.train.csv and .test.csv (adult by default), fits tarvel's
heuristic (exact_depth=0) and its exact search (exact_depth=2), and vemmet, on one machine
and on a local cluster of two worker processes for each partition count (2 and 5 by
default), and prints one line per fit: test accuracy, rules, round trips and certificates."""

import pathlib
import sys
import time

import pandas as pd
import dask.dataframe as dd
import distributed

import rulesets

DATA = pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"
COMMON = {"cv": 0, "n_jobs": 1, "max_rules": 8, "time_limit": 60}
SETTINGS = {
    "tarvel heuristic": (rulesets.TarvelClassifier, {**COMMON, "exact_depth": 0}),
    "tarvel exact": (rulesets.TarvelClassifier, {**COMMON, "exact_depth": 2}),
    "vemmet": (rulesets.VemmetClassifier, {"n_jobs": 1, "max_rules": 8, "random_state": 0}),
}


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else "adult"
    parts = [int(p) for p in sys.argv[2:]] or [2, 5]
    train = pd.read_csv(DATA / f"{name}.train.csv")
    test = pd.read_csv(DATA / f"{name}.test.csv")
    X, y = train.drop(columns="label"), train["label"]
    X_test, y_test = test.drop(columns="label"), test["label"]
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        for setting, (classifier, params) in SETTINGS.items():
            start = time.time()
            one = classifier(**params).fit(X, y)
            print(f"{name} {setting} one machine: accuracy={one.score(X_test, y_test):.4f} "
                  f"rules={len(one.rules_)} time={time.time() - start:.1f}s", flush=True)
            for p in parts:
                start = time.time()
                got = classifier(**params).fit(
                    dd.from_pandas(X, npartitions=p, sort=False),
                    dd.from_pandas(y, npartitions=p, sort=False))
                same = [r for r in got.rules_["text"]] == [r for r in one.rules_["text"]]
                print(f"{name} {setting} {p} partitions: "
                      f"accuracy={got.score(X_test, y_test):.4f} rules={len(got.rules_)} "
                      f"same_rules={same} time={time.time() - start:.1f}s {got.dask_stats_}",
                      flush=True)


if __name__ == "__main__":
    main()
