"""One run of bench/dask_scale.sh: a local Dask cluster of W worker processes reads the CSV
files of a table, and the steps below are timed one after the other:

  encode   the encoding's round trip (rulesets._dask_encoding.fit_encoding)
  fit      TarvelClassifier(**PARAMS).fit on the Dask collections, with its round trips and certificates
  predict  the block-wise predict of every training row, counted on the workers
  test     the block-wise predict of adult.test, and its accuracy

With 0 workers, the same fit runs in one process on the table read whole with pandas, with
its test accuracy: the figures the cluster's are compared with.

Each step prints a line: rows, files, workers, step, wall seconds, CPU seconds of the driver
and the workers, the driver's peak RSS, the largest and the summed peak RSS of the workers
(VmHWM: peaks since the process started, so each is the peak up to that step), the workers'
summed peak per row, and the step's figure (summary entries and their pickled size for
encode; accuracy for test). The workers' peaks include what reading the CSV files takes.

Usage: python3 bench/dask_scale.py WORKERS TEST_CSV FILE...
"""

import json
import os
import pickle
import resource
import sys
import time
import warnings

import numpy as np
import pandas as pd

import dask
import dask.dataframe as dd
import distributed

import rulesets
from rulesets import _dask_encoding

LABEL = "income"
POSITIVE = ">50K"


def _worker_figures():
    """This process's CPU seconds and peak RSS (kB), run on every worker."""
    import resource as r

    usage = r.getrusage(r.RUSAGE_SELF)
    with open("/proc/self/status") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    return usage.ru_utime + usage.ru_stime, peak


def _driver_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def _driver_peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


# The classifier's parameters (JSON in the environment's PARAMS; default: its defaults).
PARAMS = json.loads(os.environ.get("PARAMS", "{}"))


def read(files):
    frame = dd.read_csv(files, skipinitialspace=True, na_values="?", blocksize=None)
    return frame.drop(columns=LABEL), frame[LABEL].str.rstrip(".")


def one_machine(test_csv, files):
    """The same fit in this process on the table read whole with pandas (workers 0), for the
    figures the cluster's are compared with."""
    import pandas as pd

    def read_whole(paths):
        frame = pd.concat([pd.read_csv(p, skipinitialspace=True, na_values="?") for p in paths],
                          ignore_index=True)
        return frame.drop(columns=LABEL), frame[LABEL].str.rstrip(".")

    start = time.perf_counter()
    X, y = read_whole(files)
    print(f"{len(y):9d} {len(files):5d} {0:7d} {'read':8s} {time.perf_counter() - start:8.2f} "
          f"{_driver_cpu():8.2f} {_driver_peak_kb() / 1024:9.1f}", flush=True)
    cpu = _driver_cpu()
    start = time.perf_counter()
    classifier = rulesets.TarvelClassifier(**PARAMS).fit(X, y)
    test_X, test_y = read_whole([test_csv])
    accuracy = float((classifier.predict(test_X) == test_y).mean())
    print(f"{len(y):9d} {len(files):5d} {0:7d} {'fit+test':8s} "
          f"{time.perf_counter() - start:8.2f} {_driver_cpu() - cpu:8.2f} "
          f"{_driver_peak_kb() / 1024:9.1f} rules={len(classifier.rules_)} "
          f"accuracy={accuracy:.4f}", flush=True)


def main():
    workers = int(sys.argv[1])
    test_csv = sys.argv[2]
    files = sys.argv[3:]
    warnings.simplefilter("ignore")
    if workers == 0:
        one_machine(test_csv, files)
        return
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, memory_limit=0,
                                  local_directory=os.environ.get("BENCH_DIR")) as cluster, \
            distributed.Client(cluster) as client:
        start = time.perf_counter()
        X, y = read(files)
        X, y = client.persist([X, y])  # read once, on the workers
        distributed.wait([X, y])
        rows = int(y.shape[0].compute())
        last = {"cpu": 0.0}

        def report(step, start, figure=""):
            wall = time.perf_counter() - start
            figures = client.run(_worker_figures).values()
            cpu = _driver_cpu() + sum(c for c, _ in figures)
            peaks = [p for _, p in figures]
            print(f"{rows:9d} {len(files):5d} {workers:7d} {step:8s} {wall:8.2f} "
                  f"{cpu - last['cpu']:8.2f} {_driver_peak_kb() / 1024:9.1f} "
                  f"{max(peaks) / 1024:9.1f} {sum(peaks) / 1024:9.1f} "
                  f"{sum(peaks) * 1024 / rows:9.1f} {figure}", flush=True)
            last["cpu"] = cpu

        report("read", start)
        classifier = rulesets.TarvelClassifier(**PARAMS)
        settings = classifier._settings()
        settings.update(label=LABEL, positive=POSITIVE, weight_column="")
        start = time.perf_counter()
        encoding = json.loads(_dask_encoding.fit_encoding(client, X, y, None, settings))
        report("encode", start, f"features={len(encoding['features'])}")

        # The summaries' size, measured apart from the timed trip.
        columns = [str(c) for c in X.columns]
        summary = dask.delayed(_dask_encoding._partition_summary, pure=True)
        parts = client.compute([summary(x, part, None, POSITIVE, None, columns, True)
                                for x, part in zip(X.to_delayed(), y.to_delayed())], sync=True)
        entries = sum(len(s[1]) + (len(s[2][0]) if s[2] is not None else 0)
                      for part in parts for s in part[0])
        size = len(pickle.dumps(parts))
        merged = _dask_encoding._merged_summaries(*parts)
        merged_entries = sum(len(s[1]) + (len(s[2][0]) if s[2] is not None else 0)
                             for s in merged[0])
        merged_size = len(pickle.dumps(merged))
        del parts, merged
        print(f"# summaries: {entries} entries, {size / 1e6:.1f} MB pickled over the "
              f"partitions; merged, what the driver receives: {merged_entries} entries, "
              f"{merged_size / 1e6:.1f} MB", flush=True)

        start = time.perf_counter()
        classifier.fit(X, y)
        stats = classifier.dask_stats_
        report("fit", start, f"rules={len(classifier.rules_)} "
               f"round_trips={stats['round_trips']} certified={stats['certified']} "
               f"repaired={stats['repaired']} unproven={stats['unproven']}")
        start = time.perf_counter()
        agree = int((classifier.predict(X) == y).sum().compute())
        report("predict", start, f"train_accuracy={agree / rows:.4f}")
        test_X, test_y = read([test_csv])
        start = time.perf_counter()
        agree = int((classifier.predict(test_X) == test_y).sum().compute())
        report("test", start, f"accuracy={agree / len(test_y):.4f}")


if __name__ == "__main__":
    main()
