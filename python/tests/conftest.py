"""Where the tests find the programs (TARVEL_BIN, set by ctest; the build folder otherwise)
and the shared data splits, and a few tables they share."""

import io
import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SHARED_DATA = REPO.parent / "shared" / "data"
PROGRAMS = pathlib.Path(os.environ.get("TARVEL_BIN", REPO / "build"))


# The parameters whose defaults differ from the programs' (beyond bins, which the programs
# leave at 0), set as the programs' -bins 5 learns: tests that compare a classifier with a
# program's run pass them.
AS_PROGRAMS = {
    "tarvel": {"bins": 5, "cuts": "quantile", "cv": 0, "cv_sample": None, "select": None},
    "vemmet": {"bins": 5, "cuts": "quantile", "cv": 0, "cv_sample": None},
}


def run_program(name, *args, stdin=None):
    """Runs one of the built programs; returns its standard output (it must succeed)."""
    path = PROGRAMS / name
    if not path.exists():
        pytest.skip(f"{path} is not built")
    done = subprocess.run([str(path), *map(str, args)], input=stdin, capture_output=True,
                          text=True, timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout


def shared_split(name, part="train"):
    path = SHARED_DATA / f"{name}.{part}.csv"
    if not path.exists():
        pytest.skip(f"{path} is not there")
    return path


def predicted_by_rulemodel(model_path, csv_path):
    """rulemodel predict's table: prediction (text) and rules of every row."""
    out = run_program("rulemodel", "predict", "-m", model_path, "-d", csv_path)
    return pd.read_csv(io.StringIO(out), dtype=str, keep_default_na=False)


@pytest.fixture
def votes():
    """The house-votes split: 0/1 features, labels 1 and 0."""
    table = pd.read_csv(shared_split("house-votes"))
    return table.drop(columns="label"), table["label"]


def loans(n=240, seed=0):
    """A raw table: numbers with missing cells, text categories with "?", an identifier, and
    a text label that the columns decide (approved when income > 50 and a clerk or
    farmer)."""
    rng = np.random.default_rng(seed)
    income = rng.integers(10, 100, n).astype(float)
    income[rng.random(n) < 0.05] = np.nan
    job = rng.choice(["clerk", "farm, fishing", "none", "?"], n)
    age = rng.integers(18, 70, n)
    approved = (income > 50) & np.isin(job, ["clerk", "farm, fishing"])
    noisy = rng.random(n) < 0.05
    decision = np.where(approved ^ noisy, "yes", "no")
    return pd.DataFrame({"id": [f"c{i:04d}" for i in range(n)], "income": income, "job": job,
                         "age": age, "decision": decision})
