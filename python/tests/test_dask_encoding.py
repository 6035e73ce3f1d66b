"""The encoding of a Dask DataFrame from its partitions' summaries: exactly the encoding a
fit of the whole pandas frame records, for every cut method, however the rows are split."""

import json

import numpy as np
import pandas as pd
import pytest

dd = pytest.importorskip("dask.dataframe")
dask = pytest.importorskip("dask")

from sklearn.utils.class_weight import compute_class_weight

import rulesets
from rulesets import _dask_encoding
from rulesets._dask_encoding import fit_encoding

from conftest import loans


def mixed_table(n=200, seed=1):
    """Every kind of column the encoding reads: numbers with missing cells, text categories
    with a missing one, a pandas categorical, dates, 0/1 booleans, a column of numbers with a
    typo among them, an identifier, a column constant within each of 5 partitions, and a
    label the numbers decide (with noise)."""
    rng = np.random.default_rng(seed)
    table = loans(n, seed).drop(columns="decision")
    table["score"] = np.round(rng.normal(0, 1, n), 3)
    table["grade"] = pd.Categorical(rng.choice(["a", "b", "c"], n))
    table["signup"] = pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 400, n), "D")
    table["member"] = rng.random(n) < 0.3
    cells = rng.integers(0, 60, n).astype(object)
    cells[3] = "n/a"
    table["visits"] = cells
    table["block"] = np.arange(n) * 5 // n
    label = (table["income"].fillna(0) + 20 * table["score"] > 55) ^ (rng.random(n) < 0.1)
    return table, pd.Series(np.where(label, "yes", "no"), name="decision")


def one_machine(X, y, sample_weight=None, **parameters):
    """The encoding a fit of the pandas frame records, and the settings the native fit got
    (with the class weights its row weights come from). Without cross-validation, which may
    choose to leave the negations out of the model."""
    clf = rulesets.TarvelClassifier(max_rules=1, time_limit=1, cv=0, **parameters)
    clf.fit(X, y, sample_weight=sample_weight)
    settings = clf._settings()
    weighted = sample_weight is not None or clf.class_weight is not None
    settings.update(label=y.name, positive=str(clf.positive_class_),
                    weight_column="weight" if weighted else "")
    if clf.class_weight is not None:
        weights = compute_class_weight(clf.class_weight, classes=clf.classes_, y=y)
        settings["class_weights"] = {str(c): float(w) for c, w in zip(clf.classes_, weights)}
    return json.loads(clf.model_.json())["encoding"], settings


def dask_encoding(X, y, sample_weight, settings, npartitions, client=None):
    def split(frame):
        return dd.from_pandas(frame, npartitions=npartitions, sort=False)

    weights = None if sample_weight is None else split(sample_weight)
    return json.loads(fit_encoding(client, split(X), split(y), weights, settings))


CASES = [
    dict(cuts="ranked", bins=10),
    dict(cuts="quantile", bins=5),
    dict(cuts="label", bins=5),
    dict(cuts="ranked", bins=10, class_weight="balanced"),
    dict(cuts="quantile", bins=3, negate=True, na_values=["n/a"]),
    dict(cuts="label", bins=5, numeric=["visits"], categorical=["age"], ignore=["member"]),
]


@pytest.fixture(autouse=True)
def in_process():
    with dask.config.set(scheduler="sync"):
        yield


@pytest.mark.parametrize("parameters", CASES, ids=lambda p: ",".join(f"{k}={v}" for k, v in
                                                                   p.items()))
@pytest.mark.parametrize("npartitions", [1, 2, 5])
def test_the_encoding_is_the_whole_frames(parameters, npartitions):
    X, y = mixed_table()
    want, settings = one_machine(X, y, **parameters)
    got = dask_encoding(X, y, None, settings, npartitions)
    assert got == want
    # The table gives the encoding work: cuts and categories.
    kinds = {c["kind"] for c in got["columns"]}
    assert {"numeric", "categorical"} <= kinds


@pytest.mark.parametrize("dense_keys", [None, 0], ids=["counted-in-one-array", "grouped"])
@pytest.mark.parametrize("cuts", ["ranked", "label"])
def test_weights_of_every_row_sum_alike_for_any_split(cuts, dense_keys, monkeypatch):
    monkeypatch.setattr(_dask_encoding, "_MERGE_FAN_IN", 2)  # merges of merges
    if dense_keys is not None:
        monkeypatch.setattr(_dask_encoding, "_MAX_DENSE_KEYS", dense_keys)
    # Weights of many distinct values, whose float sums would depend on their order.
    X, y = mixed_table(300, seed=4)
    weights = pd.Series(np.random.default_rng(2).random(len(y)) * 3.7, name="w")
    want, settings = one_machine(X, y, sample_weight=weights, cuts=cuts, bins=10,
                                 class_weight="balanced")
    for npartitions in (1, 2, 5):
        assert dask_encoding(X, y, weights, settings, npartitions) == want


def test_an_empty_partition_and_a_partition_without_a_class_change_nothing(monkeypatch):
    monkeypatch.setattr(_dask_encoding, "_MERGE_FAN_IN", 2)  # the empty one merged in turn
    X, y = mixed_table()
    want, settings = one_machine(X, y, cuts="ranked", bins=10)
    order = np.argsort(y.to_numpy(), kind="stable")  # the first partitions hold "no" only
    X_sorted, y_sorted = X.iloc[order].reset_index(drop=True), y.iloc[order].reset_index(drop=True)
    want_sorted, _ = one_machine(X_sorted, y_sorted, cuts="ranked", bins=10)
    parts = [dd.from_pandas(X_sorted.iloc[:120], npartitions=3, sort=False),
             dd.from_pandas(X_sorted.iloc[:0], npartitions=1, sort=False),
             dd.from_pandas(X_sorted.iloc[120:], npartitions=2, sort=False)]
    labels = [dd.from_pandas(y_sorted.iloc[:120], npartitions=3, sort=False),
              dd.from_pandas(y_sorted.iloc[:0], npartitions=1, sort=False),
              dd.from_pandas(y_sorted.iloc[120:], npartitions=2, sort=False)]
    got = json.loads(fit_encoding(None, dd.concat(parts), dd.concat(labels), None, settings))
    assert got == want_sorted
    # Categories are named by their first spelling in table order, which sorting may move;
    # the cuts do not depend on the rows' order.
    assert [c.get("cuts") for c in got["columns"]] == [c.get("cuts") for c in want["columns"]]


def test_the_notes_are_the_binarisers():
    X, y = mixed_table()
    _, settings = one_machine(X, y)
    notes = []
    fit_encoding(None, dd.from_pandas(X, npartitions=5, sort=False),
                 dd.from_pandas(y, npartitions=5, sort=False), None, settings, notes=notes)
    assert any(n.startswith('Column "id"') and "like a row identifier" in n for n in notes)
    assert any(n.startswith('Column "visits": 1 cell that is not a number') for n in notes)
    with pytest.warns(UserWarning, match="like a row identifier"):
        fit_encoding(None, dd.from_pandas(X, npartitions=2, sort=False),
                     dd.from_pandas(y, npartitions=2, sort=False), None, settings)


def test_on_a_cluster_of_threads():
    distributed = pytest.importorskip("distributed")
    X, y = mixed_table()
    want, settings = one_machine(X, y, cuts="ranked", bins=10)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        assert dask_encoding(X, y, None, settings, 4, client=client) == want


@pytest.mark.parametrize("change, message", [
    (dict(positive=""), "positive"),
    (dict(ignore=["nope"]), "nope"),
    (dict(numeric=["grade"], categorical=["grade"]), "both"),
])
def test_refused_settings(change, message):
    X, y = mixed_table(40)
    _, settings = one_machine(X, y)
    settings.update(change)
    with pytest.raises(ValueError, match=message):
        dask_encoding(X, y, None, settings, 2)
