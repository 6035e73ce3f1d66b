#!/usr/bin/python3
"""Test-split quality of the rule learners on every shared table, beside their peers.

Every table is a fixed train/test split: the raw tables of ../shared/data/bench/ (binary and
multiclass), the six 0/1 splits of ../shared/data/ and raw adult (../shared/data/raw/, its
official split). Each configuration (CONFIGS: the Python classifiers, the programs, a depth-5
tree, plain and class-balanced, a logistic regression) is fitted on the training split and
scored on the test split; the peers' figures that bench/README.md and bench/quality.sh record
for the same splits stand beside them. Nothing here is tuned: each configuration runs as named.

Prints one Markdown table per figure (test accuracy, F1, balanced accuracy, ROC AUC, Brier
score, rules, literals, fit CPU and wall seconds) and a summary; --json keeps every figure,
and --compare A.json B.json prints what changed between two runs.

Run with Debian's /usr/bin/python3 and PYTHONPATH holding a build's python/ folder (or --bin
naming the build); bench/tables.sh builds and runs it.
"""

import os

# Fits count one thread each unless asked: numpy's and scikit-learn's native loops as well.
for _variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_variable, "1")

import argparse
import concurrent.futures
import dataclasses
import gzip
import json
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import pandas as pd
from sklearn.compose import ColumnTransformer, make_column_selector
from sklearn.impute import SimpleImputer
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import (accuracy_score, balanced_accuracy_score, brier_score_loss,
                             f1_score, roc_auc_score)
from sklearn.multiclass import OneVsRestClassifier
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import OneHotEncoder
from sklearn.tree import DecisionTreeClassifier

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "..", "shared", "data")

# Cells that mean a missing value, as the programs read them (besides empty).
MISSING = ["?", "NA", "NaN", "<nil>"]


# ---- tables --------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Table:
    """One train/test split. positive is the positive class of a binary table as text, None
    for a multiclass one."""
    name: str
    group: str  # "bench" (raw tables), "shared" (0/1 splits), "raw" (raw adult)
    train: str
    test: str
    label: str
    positive: str | None
    read_options: tuple = ()  # extra pandas.read_csv options, as (name, value) pairs

    @property
    def binary(self) -> bool:
        return self.positive is not None


def markdown_tables(text: str) -> dict:
    """Every Markdown table of a document, under the last non-empty line above it: heading or
    caption -> list of rows, each a dict from the header's cells to the row's cells."""
    tables, caption, header, rows = {}, None, None, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            if header is None:
                header, rows = cells, []
                tables[caption] = rows
            elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
                rows.append(dict(zip(header, cells)))
            continue
        header = None
        if line:
            caption = line.lstrip("#").strip()
    return tables


def bench_tables(folder: str) -> list:
    """The raw tables of a folder: every NAME.train.csv beside its NAME.test.csv, in the order
    of its README's table list (then by name). The positive class of a binary table is the one
    the README names, else, as there, the smaller class of the training split."""
    names = sorted(f[:-len(".train.csv")] for f in os.listdir(folder)
                   if f.endswith(".train.csv"))
    listed = {}
    readme = os.path.join(folder, "README.md")
    if os.path.exists(readme):
        with open(readme, encoding="utf-8") as f:
            rows = markdown_tables(f.read()).get("Tables", [])
        listed = {r["table"]: r.get("positive (binary)", "").strip("`") for r in rows}
    order = [n for n in listed if n in names] + [n for n in names if n not in listed]
    tables = []
    for name in order:
        train = os.path.join(folder, f"{name}.train.csv")
        counts = pd.read_csv(train, usecols=["class"], dtype=str)["class"].value_counts()
        positive = None
        if len(counts) == 2:
            positive = listed.get(name) or counts.sort_index().idxmin()
        tables.append(Table(name, "bench", train, os.path.join(folder, f"{name}.test.csv"),
                            "class", positive))
    return tables


def shared_tables(folder: str) -> list:
    """The 0/1 splits of ../shared/data: label column `label`, 1 the positive class."""
    names = sorted(f[:-len(".train.csv")] for f in os.listdir(folder)
                   if f.endswith(".train.csv"))
    return [Table(n, "shared", os.path.join(folder, f"{n}.train.csv"),
                  os.path.join(folder, f"{n}.test.csv"), "label", "1") for n in names]


def raw_adult(folder: str, work: str) -> Table:
    """Raw adult on its official split, written out once as CSV files the programs read:
    the test labels lose their trailing full stop. Cells keep the blank after each comma."""
    paths = {}
    for split, source, edit in (("train", "adult.data.gz", lambda line: line),
                                ("test", "adult.test.gz", lambda line: re.sub(r"\.$", "", line))):
        paths[split] = os.path.join(work, f"raw-adult.{split}.csv")
        if os.path.exists(paths[split]):
            continue
        with gzip.open(os.path.join(folder, source), "rt") as f, \
                open(paths[split] + ".part", "w") as out:
            out.writelines(edit(line.rstrip("\n")) + "\n" for line in f)
        os.replace(paths[split] + ".part", paths[split])
    train, test = paths["train"], paths["test"]
    return Table("raw-adult", "raw", train, test, "income", ">50K",
                 (("skipinitialspace", True),))


def all_tables(data: str, bench: str, work: str) -> list:
    return bench_tables(bench) + shared_tables(data) + [raw_adult(os.path.join(data, "raw"), work)]


def read_split(table: Table, path: str):
    """The columns (a DataFrame) and the labels (texts) of one split."""
    frame = pd.read_csv(path, dtype={table.label: str}, na_values=MISSING,
                        **dict(table.read_options))
    return frame.drop(columns=table.label), frame[table.label].to_numpy(dtype=object)


# ---- configurations ------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Options:
    """What the command line gives every configuration: the build folder of the programs, the
    scratch folder, the programs' options and the Python classifiers' parameters."""
    bin: str
    work: str
    cli_args: tuple
    py_params: dict
    py_positive: bool = False  # the Python classifiers get each table's positive class


@dataclasses.dataclass(frozen=True)
class Estimator:
    """A scikit-learn estimator fitted here: make(options) builds it unfitted."""
    make: object
    multiclass_only: bool = False


@dataclasses.dataclass(frozen=True)
class Program:
    """One of the built programs, run on the CSV files with --cli-args; the saved model is
    scored by rulemodel eval."""
    name: str


def rule_params(options: Options) -> dict:
    """The Python classifiers' parameters: one thread unless --py-params asks for more."""
    return {"n_jobs": 1, **options.py_params}


def tarvel(options):
    import rulesets
    return rulesets.TarvelClassifier(**rule_params(options))


def vemmet(options):
    import rulesets
    return rulesets.VemmetClassifier(**rule_params(options))


def one_hot(model):
    """model after the peers' columns: numbers (and yes/no columns) with missing cells set to
    the median, the other columns one-hot with missing cells set to the most frequent value."""
    numbers = make_column_selector(dtype_include=["number", "bool"])
    texts = make_column_selector(dtype_exclude=["number", "bool"])
    columns = ColumnTransformer([
        ("numbers", SimpleImputer(strategy="median"), numbers),
        ("texts", make_pipeline(SimpleImputer(strategy="most_frequent"),
                                OneHotEncoder(handle_unknown="ignore")), texts)])
    return make_pipeline(columns, model)


# Every configuration by name; adding one is one entry.
CONFIGS = {
    "tarvel-py": Estimator(tarvel),
    "vemmet-py": Estimator(vemmet),
    "tarvel-cli": Program("tarvel"),
    "vemmet-cli": Program("vemmet"),
    "balacc-cli": Program("balacc"),
    "ovr-tarvel": Estimator(lambda o: OneVsRestClassifier(tarvel(o)), multiclass_only=True),
    "ovr-vemmet": Estimator(lambda o: OneVsRestClassifier(vemmet(o)), multiclass_only=True),
    "tree-d5": Estimator(lambda o: one_hot(DecisionTreeClassifier(max_depth=5, random_state=0))),
    "tree-d5-balanced": Estimator(lambda o: one_hot(DecisionTreeClassifier(
        max_depth=5, class_weight="balanced", random_state=0))),
    "logreg": Estimator(lambda o: one_hot(LogisticRegression())),
}
# The configurations that are peers too: the summary counts wins against them.
BASELINES = ("tree-d5", "tree-d5-balanced", "logreg")


# ---- scoring -------------------------------------------------------------------------------

def scores(table: Table, truth, predicted, positive_probability=None) -> dict:
    """Accuracy, F1 (of the positive class; macro over the classes of a multiclass table),
    balanced accuracy and, given the positive class's probability, ROC AUC and Brier score."""
    figures = {"accuracy": accuracy_score(truth, predicted),
               "balanced": balanced_accuracy_score(truth, predicted)}
    if table.binary:
        figures["f1"] = f1_score(truth, predicted, pos_label=table.positive, zero_division=0)
    else:
        figures["f1"] = f1_score(truth, predicted, average="macro", zero_division=0)
    if table.binary and positive_probability is not None:
        is_positive = truth == table.positive
        figures["auc"] = roc_auc_score(is_positive, positive_probability)
        figures["brier"] = brier_score_loss(is_positive, positive_probability)
    return {k: float(v) for k, v in figures.items()}


def size(model) -> dict:
    """Rules and literals: a rule set's own; summed over one-vs-rest's rule sets; a tree's
    leaves, each a rule of as many literals as its depth. Nothing for other models."""
    if hasattr(model, "rules_"):
        return {"rules": len(model.rules_),
                "literals": int(sum(len(l) for l in model.rules_["literals"]))}
    if hasattr(model, "estimators_"):
        parts = [size(e) for e in model.estimators_]
        if not parts or not all(parts):
            return {}
        return {k: sum(p[k] for p in parts) for k in ("rules", "literals")}
    tree = getattr(model[-1], "tree_", None) if hasattr(model, "steps") else None
    if tree is None:
        return {}
    depth = np.zeros(tree.node_count, dtype=int)
    for node in range(tree.node_count):
        for child in (tree.children_left[node], tree.children_right[node]):
            if child >= 0:
                depth[child] = depth[node] + 1
    leaves = tree.children_left < 0
    return {"rules": int(leaves.sum()), "literals": int(depth[leaves].sum())}


def positive_column(model, table: Table, X):
    probability = model.predict_proba(X)
    return probability[:, list(model.classes_).index(table.positive)]


def run_estimator(config: Estimator, table: Table, options: Options) -> dict:
    if options.py_positive and table.binary:
        options = dataclasses.replace(
            options, py_params={"positive_class": table.positive, **options.py_params})
    X, y = read_split(table, table.train)
    X_test, y_test = read_split(table, table.test)
    model = config.make(options)
    wall, cpu = time.perf_counter(), time.process_time()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model.fit(X, y)
    figures = {"cpu": time.process_time() - cpu, "wall": time.perf_counter() - wall}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        predicted = model.predict(X_test)
        probability = positive_column(model, table, X_test) if table.binary else None
    figures.update(scores(table, y_test, predicted, probability))
    figures.update(size(model))
    return figures


def logged(text: str) -> str:
    """What a quiet program logged (its warnings, an error and its hint) as one line, without
    the log's dates and times."""
    lines = [re.sub(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d(\.\d+)? ", "", l.strip())
             for l in text.splitlines() if l.strip()]
    return " ".join(lines)


def run_program(config: Program, table: Table, options: Options) -> dict:
    """The program learns from the training CSV and saves its model, which rulemodel eval
    scores on the test CSV; the probabilities come from the same model file, read by the
    Python package. CPU is the program's own (user + system), loading the CSV included."""
    import rulesets
    with tempfile.TemporaryDirectory(dir=options.work) as work:
        model_file, log = os.path.join(work, "model.json"), os.path.join(work, "log")
        command = [os.path.join(options.bin, config.name), "-d", table.train, "-l", table.label,
                   "-save", model_file, "-quiet"]
        if table.positive is not None:
            command += ["-positive", table.positive]
        if "-p" not in options.cli_args:
            command += ["-p", "1"]
        command += list(options.cli_args)
        wall = time.perf_counter()
        with open(log, "w") as err:
            child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(child.pid, 0)
        figures = {"cpu": usage.ru_utime + usage.ru_stime, "wall": time.perf_counter() - wall}
        if os.waitstatus_to_exitcode(status) != 0:
            with open(log, encoding="utf-8", errors="replace") as err:
                raise RuntimeError(logged(err.read()))
        evaluation = subprocess.run(
            [os.path.join(options.bin, "rulemodel"), "eval", "-m", model_file, "-d", table.test,
             "-o", "json"], capture_output=True, text=True)
        if evaluation.returncode != 0:
            raise RuntimeError("rulemodel eval: " + logged(evaluation.stderr))
        report = json.loads(evaluation.stdout)
        model = rulesets.load(model_file)
    X_test, y_test = read_split(table, table.test)
    if not table.binary:  # a model of every class: its report has the measures over them
        figures.update({"accuracy": report["accuracy"], "f1": report["macro_f1"],
                        "balanced": report["balanced_accuracy"],
                        "rules": report["rules"], "literals": report["literals"]})
        applied = scores(table, y_test, model.predict(X_test))
    else:
        tp, fp, fn, tn = (report[k] for k in ("true_positives", "false_positives",
                                              "false_negatives", "true_negatives"))
        figures.update({"accuracy": report["accuracy"], "f1": report["f1"],
                        "balanced": (tp / (tp + fn) + tn / (tn + fp)) / 2 if tp + fn and tn + fp
                        else float("nan"),
                        "rules": report["rules"], "literals": report["literals"]})
        applied = scores(table, y_test, model.predict(X_test),
                         positive_column(model, table, X_test))
        figures.update(auc=applied["auc"], brier=applied["brier"])
    if abs(applied["accuracy"] - figures["accuracy"]) > 1e-12:
        figures["note"] = (f"the Python package scores the model file {applied['accuracy']:.4f}, "
                           "rulemodel otherwise")
    return figures


def run_table(table: Table, configs: list, options: Options) -> dict:
    """Every configuration on one table: its figures, or the reason it has none."""
    results = {}
    for name in configs:
        config = CONFIGS[name]
        if isinstance(config, Estimator) and config.multiclass_only and table.binary:
            continue
        start = time.perf_counter()
        try:
            if isinstance(config, Program):
                results[name] = run_program(config, table, options)
            else:
                results[name] = run_estimator(config, table, options)
        except Exception as error:  # a refusal (multiclass, raw cells) is a figure too: n/a
            text = str(error).strip().splitlines()
            results[name] = {"error": f"{type(error).__name__}: {text[0] if text else ''}"}
        figures = results[name]
        shown = (f"accuracy {figures['accuracy']:.4f}" if "accuracy" in figures
                 else figures["error"])
        print(f"{table.name:14} {name:12} {shown} ({time.perf_counter() - start:.1f} s)",
              file=sys.stderr, flush=True)
    return results


# ---- peers ---------------------------------------------------------------------------------

def number(text: str):
    match = re.match(r"\s*(-?[0-9]*\.?[0-9]+)", text)
    return float(match.group(1)) if match else None


def peer_size(text: str) -> dict:
    """Rules and literals of "0.9739 (2/7)", the rules of a tree's "0.9756 (22 leaves)"."""
    rule_set = re.search(r"\((\d+)/(\d+)\)", text)
    if rule_set:
        return {"rules": int(rule_set.group(1)), "literals": int(rule_set.group(2))}
    leaves = re.search(r"\((\d+) leaves\)", text)
    return {"rules": int(leaves.group(1))} if leaves else {}


def readme_peers(path: str) -> dict:
    """The peers' figures of bench/README.md: peer -> table -> figures. Sizes: "(2/7)" is
    rules/literals, "(22 leaves)" a tree's leaves (counted as its rules)."""
    with open(path, encoding="utf-8") as f:
        found = markdown_tables(f.read())
    peers = {}

    def put(peer, table, **figures):
        peers.setdefault(peer, {}).setdefault(table, {}).update(
            {k: v for k, v in figures.items() if v is not None})

    for caption, rows in found.items():
        caption = caption or ""
        for row in rows:
            table = row.pop("table", None)
            for peer, cell in row.items():
                if caption.startswith("Test accuracy"):
                    put(peer, table, accuracy=number(cell), **peer_size(cell))
                elif caption.startswith("Binary tables"):
                    f1, _, balanced = cell.partition("/")
                    put(peer, table, f1=number(f1), balanced=number(balanced))
                elif caption.startswith("Multiclass tables"):
                    put(peer, table, f1=number(cell))
    return peers


def quality_peers(path: str) -> dict:
    """The figures bench/quality.sh lists beside its runs on the 0/1 splits and raw adult:
    JRip's accuracy / F1 / literals, and the best accuracy and F1 of the learners it names
    (peer "best")."""
    with open(path, encoding="utf-8") as f:
        entries = re.findall(r'^\s*\[([\w-]+)\]="([^"]*)"', f.read(), re.MULTILINE)
    peers = {"JRip": {}, "best": {}}
    for table, text in entries:
        jrip, best_accuracy, best_f1 = (part.strip() for part in text.split("|"))
        accuracy, f1, literals = (part.strip() for part in jrip.split("/"))
        peers["JRip"][table] = {k: v for k, v in (("accuracy", number(accuracy)),
                                                  ("f1", number(f1)),
                                                  ("literals", number(literals))) if v is not None}
        peers["best"][table] = {"accuracy": number(best_accuracy), "f1": number(best_f1)}
    return peers


def all_peers(bench: str) -> dict:
    peers = {}
    sources = ((readme_peers, os.path.join(bench, "README.md")),
               (quality_peers, os.path.join(ROOT, "bench", "quality.sh")))
    for read, path in sources:
        if not os.path.exists(path):
            continue
        for peer, tables in read(path).items():
            for table, figures in tables.items():
                peers.setdefault(peer, {}).setdefault(table, {}).update(figures)
    return peers


# ---- reports -------------------------------------------------------------------------------

# figure -> (title, format)
FIGURES = {
    "accuracy": ("Test accuracy", "{:.4f}"),
    "f1": ("F1 of the positive class (binary) / macro F1 (multiclass)", "{:.4f}"),
    "balanced": ("Balanced accuracy (binary: the ROC AUC of the 0/1 predictions)", "{:.4f}"),
    "auc": ("ROC AUC from predict_proba (binary)", "{:.4f}"),
    "brier": ("Brier score (binary; lower is better)", "{:.4f}"),
    "rules": ("Rules (trees: leaves)", "{:.0f}"),
    "literals": ("Literals (trees: depth summed over the leaves)", "{:.0f}"),
    "cpu": ("Fit CPU seconds", "{:.2f}"),
    "wall": ("Fit wall seconds", "{:.2f}"),
}


def markdown(header: list, rows: list) -> str:
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def cell(results: dict, figure: str) -> str:
    if results is None:
        return "-"
    if "error" in results:
        return "n/a"
    value = results.get(figure)
    return "-" if value is None or value != value else FIGURES[figure][1].format(value)


def columns_with(run: dict, figure: str) -> list:
    """The configurations and peers that hold the figure for some table."""
    names = list(run["configs"]) + list(run["peers"])
    return [n for n in names if any(figure in run["results"].get(t, {}).get(n, {})
                                    for t in run["tables"])]


def figure_tables(run: dict) -> str:
    parts = []
    for figure, (title, _) in FIGURES.items():
        names = columns_with(run, figure)
        if not names:
            continue
        rows = [[t] + [cell(run["results"][t].get(n), figure) for n in names]
                for t in run["tables"]]
        parts.append(f"### {title}\n\n" + markdown(["table"] + names, rows))
    return "\n\n".join(parts)


def summary(run: dict, title: str, tables: list) -> str:
    """Mean accuracy and balanced accuracy and median literals of every column (each over the
    tables where it has the figure, their count in brackets), then each configuration's
    wins/ties/losses on test accuracy against every peer and baseline, on the tables both
    have (accuracy to 4 decimals, as the peers' figures are written)."""
    names = [n for n in columns_with(run, "accuracy")
             if any("accuracy" in run["results"][t].get(n, {}) for t in tables)]
    if not names:
        return ""

    def statistic(name, figure, how, form):
        found = [run["results"][t][name][figure] for t in tables
                 if figure in run["results"][t].get(name, {})]
        return f"{form.format(how(found))} ({len(found)})" if found else "-"

    rows = [[label] + [statistic(n, figure, how, form) for n in names]
            for label, figure, how, form in (
                ("mean accuracy", "accuracy", statistics.mean, "{:.4f}"),
                ("mean balanced accuracy", "balanced", statistics.mean, "{:.4f}"),
                ("median literals", "literals", statistics.median, "{:.0f}"))]
    text = f"### Summary: {title} ({len(tables)} tables)\n\n" + markdown([""] + names, rows)
    peers = [n for n in names if n in run["peers"] or n in BASELINES]
    ours = [n for n in names if n not in run["peers"]]
    wins = [[name] + [record(run, tables, name, peer) if name != peer else "" for peer in peers]
            for name in ours]
    return text + ("\n\nWins/ties/losses on test accuracy:\n\n" +
                   markdown(["configuration"] + [f"vs {p}" for p in peers], wins) if peers else "")


def record(run: dict, tables: list, name: str, peer: str) -> str:
    """Wins/ties/losses of a configuration against a peer on the tables both have."""
    wins = ties = losses = 0
    for t in tables:
        ours, theirs = run["results"][t].get(name, {}), run["results"][t].get(peer, {})
        if "accuracy" in ours and "accuracy" in theirs:
            difference = round(ours["accuracy"], 4) - round(theirs["accuracy"], 4)
            wins += difference > 1e-9
            ties += abs(difference) <= 1e-9
            losses += difference < -1e-9
    return f"{wins}/{ties}/{losses}" if wins + ties + losses else "-"


def notes(run: dict) -> str:
    """Why a cell says n/a, and anything else a run noted, a line per configuration and
    message with the tables it came from. Messages that differ only in the numbers and
    quoted names they give (a line, a column) or in what follows their first ";" (the classes
    a table holds, say) are one line, shown as the first table's."""
    seen = {}
    for t in run["tables"]:
        for name, figures in run["results"][t].items():
            for message in (figures.get("error"), figures.get("note")):
                if message:
                    key = (name, re.sub(r'\d+|"[^"]*"', "#", message.split(";")[0]))
                    seen.setdefault(key, (message, []))[1].append(t)
    lines = [f"- {name} on {', '.join(tables)}: {message}"
             for (name, _), (message, tables) in seen.items()]
    return "### Notes\n\n" + "\n".join(lines) if lines else ""


def options_of(run: dict) -> str:
    """The options a run's configurations took, as its command line gave them."""
    text = (f"--cli-args {shlex.quote(' '.join(run['cli_args']))} "
            f"--py-params {shlex.quote(json.dumps(run['py_params']))}")
    return text + (" --py-positive" if run.get("py_positive") else "")


def report(run: dict) -> str:
    binary = [t for t in run["tables"] if run["tables"][t]["positive"] is not None]
    multiclass = [t for t in run["tables"] if t not in binary]
    settings = (f"configurations: {', '.join(run['configs'])}; {options_of(run)}; "
                f"{run['seconds']:.0f} s wall with --jobs {run['jobs']}, commit {run['commit']}")
    peers = (f" Peers, as bench/README.md and bench/quality.sh record them for the same splits: "
             f"{', '.join(run['peers'])}." if run["peers"] else "")
    parts = [f"## Test-split quality\n\n{settings}.{peers} n/a: the configuration refused the "
             "table or failed (see the notes); -: no figure.",
             figure_tables(run), summary(run, "binary tables", binary),
             summary(run, "multiclass tables", multiclass), summary(run, "all tables",
                                                                     list(run["tables"])),
             notes(run)]
    return "\n\n".join(p for p in parts if p) + "\n"


def compare(before: dict, after: dict) -> str:
    """Per table and configuration, each figure of both runs and its change, with the mean
    change over the tables where both runs have it."""
    tables = [t for t in after["tables"] if t in before["tables"]]
    names = [n for n in after["configs"] if n in before["configs"]]
    parts = [f"## Changes from A ({options_of(before)}, commit {before['commit']}) to B "
             f"({options_of(after)}, commit {after['commit']})\n\nEach cell: A → B (B - A)."]
    for figure, (title, form) in FIGURES.items():
        signed = form.replace("{:", "{:+").replace(".0f", ".1f")
        header, rows, changes = ["table"], [], {n: [] for n in names}
        used = [n for n in names if any(figure in after["results"][t].get(n, {}) or
                                        figure in before["results"][t].get(n, {}) for t in tables)]
        if not used:
            continue
        for t in tables:
            row = [t]
            for n in used:
                a, b = before["results"][t].get(n, {}), after["results"][t].get(n, {})
                if figure in a and figure in b:
                    changes[n].append(b[figure] - a[figure])
                    row.append(f"{form.format(a[figure])} → {form.format(b[figure])} "
                               f"({signed.format(b[figure] - a[figure])})")
                else:
                    row.append(f"{cell(a or None, figure)} → {cell(b or None, figure)}")
            rows.append(row)
        rows.append(["mean change"] + [f"{signed.format(statistics.mean(changes[n]))} "
                                       f"({len(changes[n])})"
                                       if changes[n] else "-" for n in used])
        parts.append(f"### {title}\n\n" + markdown(header + used, rows))
    return "\n\n".join(parts) + "\n"


# ---- main ----------------------------------------------------------------------------------

def commit() -> str:
    found = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                           capture_output=True, text=True)
    return found.stdout.strip() or "unknown"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--configs", default=",".join(CONFIGS) + ",peers",
                        help="comma-separated configurations and peers (%(default)s; "
                             "peers: every peer with figures)")
    parser.add_argument("--tables", help="comma-separated tables (default: all)")
    parser.add_argument("--cli-args", default="", help='options of the programs, "-bins 5 -cv 5"')
    parser.add_argument("--py-params", default="{}",
                        help="keyword parameters of the Python classifiers, as JSON")
    parser.add_argument("--py-positive", action="store_true",
                        help="the Python classifiers learn rules for the positive class the "
                             "programs get (-positive), not the class their default picks")
    parser.add_argument("--jobs", type=int, default=1, help="tables run in parallel processes")
    parser.add_argument("--bin", default=os.environ.get("TARVEL_BIN", os.path.join(ROOT, "build")),
                        help="build folder of the programs (default $TARVEL_BIN or build/)")
    parser.add_argument("--work", default=os.environ.get("BENCH_DIR", "/tmp/tarvel-tables-bench"),
                        help="scratch folder (default $BENCH_DIR or /tmp/tarvel-tables-bench)")
    parser.add_argument("--data", default=DATA, help="folder of the 0/1 splits and raw/")
    parser.add_argument("--bench", default=os.path.join(DATA, "bench"),
                        help="folder of the raw tables and their README")
    parser.add_argument("--out", help="write the Markdown report here too")
    parser.add_argument("--json", help="write every figure here, for --compare")
    parser.add_argument("--compare", nargs=2, metavar=("A.json", "B.json"),
                        help="print what changed from run A to run B, and run nothing")
    return parser.parse_args(argv)


def chosen(requested: str, peers: dict):
    """The configurations and the peers a --configs list names ("peers": every peer)."""
    names = [n for n in requested.split(",") if n]
    unknown = set(names) - set(CONFIGS) - set(peers) - {"peers"}
    if unknown:
        sys.exit(f"unknown configurations: {', '.join(sorted(unknown))} "
                 f"(known: {', '.join(CONFIGS)}, {', '.join(peers)}, peers)")
    return ([n for n in names if n in CONFIGS],
            list(peers) if "peers" in names else [n for n in names if n in peers])


def chosen_tables(tables: list, requested: str | None) -> list:
    if not requested:
        return tables
    wanted = requested.split(",")
    missing = set(wanted) - {t.name for t in tables}
    if missing:
        sys.exit(f"unknown tables: {', '.join(sorted(missing))} "
                 f"(known: {', '.join(t.name for t in tables)})")
    return [t for t in tables if t.name in wanted]


def run_all(tables: list, configs: list, options: Options, jobs: int) -> dict:
    """Every table's results, a table per process, the largest tables first so that the
    slowest runs do not start last."""
    order = sorted(tables, key=lambda t: -os.path.getsize(t.train))
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        futures = {t.name: pool.submit(run_table, t, configs, options) for t in order}
        return {name: future.result() for name, future in futures.items()}


def main(argv=None):
    args = parse_arguments(argv)
    if args.compare:
        runs = []
        for path in args.compare:
            with open(path, encoding="utf-8") as f:
                runs.append(json.load(f))
        print(compare(*runs), end="")
        return 0
    os.makedirs(args.work, exist_ok=True)
    python_folder = os.path.join(os.path.abspath(args.bin), "python")
    if os.path.isdir(python_folder):
        sys.path.append(python_folder)  # the worker processes inherit it
    peers = all_peers(args.bench)
    configs, chosen_peers = chosen(args.configs, peers)
    tables = chosen_tables(all_tables(args.data, args.bench, args.work), args.tables)
    options = Options(os.path.abspath(args.bin), args.work, tuple(shlex.split(args.cli_args)),
                      json.loads(args.py_params), args.py_positive)

    start = time.perf_counter()
    results = run_all(tables, configs, options, args.jobs)
    for t in tables:
        for peer in chosen_peers:
            if t.name in peers[peer]:
                results[t.name][peer] = peers[peer][t.name]
    run = {"configs": configs, "peers": chosen_peers, "cli_args": list(options.cli_args),
           "py_params": options.py_params, "py_positive": options.py_positive,
           "jobs": args.jobs, "commit": commit(), "seconds": time.perf_counter() - start,
           "tables": {t.name: {"group": t.group, "positive": t.positive} for t in tables},
           "results": {t.name: results[t.name] for t in tables}}
    text = report(run)
    print(text, end="")
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(run, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
