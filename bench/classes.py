#!/usr/bin/python3
"""Test-split quality of the programs on the multiclass tables of ../shared/data/bench/.

Each program learns from NAME.train.csv with the options given (-bins 5 by default) and
saves its model, which rulemodel eval scores on NAME.test.csv. Prints a Markdown table per
configuration: accuracy, macro F1, rules, literals and the program's CPU seconds (user +
system, loading included), beside the peers' accuracy that the tables' README records, and
the means. --ovr adds one-vs-rest over the Python classifiers (scikit-learn's
OneVsRestClassifier), fitted here on the same splits.

Usage: bench/classes.py [--bin BUILD] [--args "-bins 5 -cv 5"] [--modes each,ordered] [--ovr]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "..", "shared", "data", "bench")
TABLES = ["iris", "vehicle", "zoo", "segment", "soybean", "satellite"]
PEERS = ["J48", "JRip", "PART", "CART-d5"]


def peers(readme: str) -> dict:
    """The peers' test accuracy and size by table, from the README's first table of them."""
    found = {}
    header = None
    with open(readme, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if line.startswith("| table | J48"):
                if header is not None:
                    break
                header = cells
            elif header and line.startswith("|") and not line.startswith("|---"):
                found[cells[0]] = dict(zip(header[1:], cells[1:]))
    return found


def run(program: str, table: str, args: list, build: str) -> dict:
    with tempfile.TemporaryDirectory() as work:
        model = os.path.join(work, "model.json")
        command = [os.path.join(build, program), "-d", os.path.join(BENCH, table + ".train.csv"),
                   "-l", "class", "-save", model, "-quiet"] + args
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{' '.join(command)}: {child.stderr.read().decode()}")
        report = json.loads(subprocess.run(
            [os.path.join(build, "rulemodel"), "eval", "-m", model, "-d",
             os.path.join(BENCH, table + ".test.csv"), "-o", "json"],
            capture_output=True, text=True, check=True).stdout)
    return {"accuracy": report["accuracy"], "macro_f1": report["macro_f1"],
            "rules": report["rules"], "literals": report["literals"],
            "cpu": usage.ru_utime + usage.ru_stime}


def run_ovr(name: str, table: str, params: dict) -> dict:
    import pandas as pd
    import rulesets
    from sklearn.metrics import accuracy_score, f1_score
    from sklearn.multiclass import OneVsRestClassifier
    train = pd.read_csv(os.path.join(BENCH, table + ".train.csv"), na_values=["?"])
    test = pd.read_csv(os.path.join(BENCH, table + ".test.csv"), na_values=["?"])
    make = rulesets.TarvelClassifier if name == "tarvel" else rulesets.VemmetClassifier
    usage = os.times()
    model = OneVsRestClassifier(make(**params)).fit(train.drop(columns="class"), train["class"])
    cpu = sum(os.times()[:2]) - sum(usage[:2])
    predicted = model.predict(test.drop(columns="class"))
    rules = [len(e.rules_) for e in model.estimators_]
    literals = [int(e.rules_["features"].map(len).sum()) for e in model.estimators_]
    return {"accuracy": accuracy_score(test["class"], predicted),
            "macro_f1": f1_score(test["class"], predicted, average="macro"),
            "rules": sum(rules), "literals": sum(literals), "cpu": cpu}


def markdown(title: str, results: dict, known: dict) -> str:
    lines = [f"**{title}**", "",
             "| table | accuracy | macro F1 | rules | literals | CPU s | "
             + " | ".join(PEERS) + " |",
             "|---|---|---|---|---|---|" + "---|" * len(PEERS)]
    for table, r in results.items():
        lines.append(f"| {table} | {r['accuracy']:.4f} | {r['macro_f1']:.4f} | {r['rules']} | "
                     f"{r['literals']} | {r['cpu']:.2f} | "
                     + " | ".join(known.get(table, {}).get(p, "") for p in PEERS) + " |")
    mean = {k: statistics.mean(r[k] for r in results.values())
            for k in ("accuracy", "macro_f1", "rules", "literals", "cpu")}
    peer_means = []
    for p in PEERS:
        values = [float(re.match(r"[0-9.]+", known[t][p]).group()) for t in results
                  if t in known and p in known[t]]
        peer_means.append(f"{statistics.mean(values):.4f}" if values else "")
    lines.append(f"| mean | {mean['accuracy']:.4f} | {mean['macro_f1']:.4f} | "
                 f"{mean['rules']:.1f} | {mean['literals']:.1f} | {mean['cpu']:.2f} | "
                 + " | ".join(peer_means) + " |")
    return "\n".join(lines) + "\n"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build"))
    parser.add_argument("--args", default="-bins 5")
    parser.add_argument("--modes", default="each,ordered")
    parser.add_argument("--programs", default="tarvel,vemmet")
    parser.add_argument("--tables", default=",".join(TABLES))
    parser.add_argument("--ovr", action="store_true")
    parser.add_argument("--ovr-params", default='{"bins": 5}')
    options = parser.parse_args()
    known = peers(os.path.join(BENCH, "README.md"))
    tables = options.tables.split(",")
    for program in options.programs.split(","):
        for mode in filter(None, options.modes.split(",")):
            args = options.args.split() + ["-multiclass", mode]
            results = {t: run(program, t, args, options.bin) for t in tables}
            print(markdown(f"{program} {' '.join(args)}", results, known))
            sys.stdout.flush()
        if options.ovr:
            params = json.loads(options.ovr_params)
            results = {t: run_ovr(program, t, params) for t in tables}
            print(markdown(f"one-vs-rest {program} {params}", results, known))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
