"""Learning from a Dask DataFrame: the rules equal those of one machine with the exact search,
for any partitioning, the certificate and its repair, the errors, and a fit on a cluster of
two worker processes that prints, saves and loads."""

import os
import pickle

import numpy as np
import pandas as pd
import pytest

distributed = pytest.importorskip("distributed")
dd = pytest.importorskip("dask.dataframe")

import rulesets
from rulesets import _core, _dask_fit

from conftest import loans

# Settings where one machine's run is deterministic: one thread, no time limit that a
# search could reach, no cross-validation.
EXACT = {"cv": 0, "exact_depth": 2, "max_rules": 4, "n_jobs": 1, "time_limit": 60}


def planted(n=600, seed=0):
    """Two planted rules over numbers and a category, 3% of the labels flipped."""
    rng = np.random.default_rng(seed)
    X = pd.DataFrame({f"x{i}": rng.integers(0, 10, n) for i in range(5)})
    X["c"] = rng.choice(["a", "b", "c"], n)
    y = ((X.x0 > 4) & (X.x1 < 5)) | ((X.c == "a") & (X.x2 > 5))
    y = pd.Series(np.where(rng.random(n) < 0.03, ~y, y).astype(int), name="y")
    return X, y


def near_ties(n=400, seed=1):
    """Many rules of nearly the same gain: eight 0/1 columns that each mark about a third of
    the positives, so that the shards' own best candidates disagree."""
    rng = np.random.default_rng(seed)
    X = pd.DataFrame({f"f{i}": (rng.random(n) < 0.3).astype(int) for i in range(8)})
    y = pd.Series((X.sum(axis=1) >= 3).astype(int), name="y")
    return X, y


@pytest.fixture(scope="module")
def client():
    with distributed.Client(processes=False, n_workers=2, threads_per_worker=1,
                            dashboard_address=None) as c:
        yield c


def dask_of(frame, parts):
    return dd.from_pandas(frame, npartitions=parts, sort=False)


def assert_same_model(got, want):
    assert str(got) == str(want)
    assert got.rules_["rule"].tolist() == want.rules_["rule"].tolist()


# table, its parameters beyond EXACT, whether rows are weighed
CASES = [
    (planted, {}, False),
    (planted, {"class_weight": "balanced"}, True),
    (near_ties, {"max_rules": 3}, False),
    (lambda: (loans().drop(columns="decision"), loans()["decision"]), {}, False),
]


@pytest.mark.parametrize("parts", [1, 2, 5])
@pytest.mark.parametrize("table,extra,weighed", CASES)
def test_exact_rules_equal_one_machine(client, table, extra, weighed, parts):
    X, y = table()
    weights = pd.Series(np.arange(len(y)) % 3 + 1.0, name="w") if weighed else None
    params = {**EXACT, **extra}
    want = rulesets.TarvelClassifier(**params).fit(X, y, weights)
    got = rulesets.TarvelClassifier(**params).fit(
        dask_of(X, parts), dask_of(y, parts), None if weights is None else dask_of(weights, parts))
    assert_same_model(got, want)
    assert got.dask_stats_["unproven"] == 0
    assert (got.predict(X) == want.predict(X)).all()


def swap_trap(s=20, e=6, negatives=3, rest=200):
    """A local optimum of two rules that only a change of both escapes: c1 and c2 each cover
    half of two blocks of positives, fa and fb cover those blocks whole and a few more
    positives, with a few negatives. The main loop keeps {c1, c2}; {fa, fb} is worth more."""
    blocks = [  # (rows, fa, fb, c1, c2, label)
        (s, 1, 0, 1, 0, 1), (s, 1, 0, 0, 1, 1), (s, 0, 1, 1, 0, 1), (s, 0, 1, 0, 1, 1),
        (e, 1, 0, 0, 0, 1), (e, 0, 1, 0, 0, 1),
        (negatives, 1, 0, 0, 0, 0), (negatives, 0, 1, 0, 0, 0), (rest, 0, 0, 0, 0, 0)]
    rows = [b[1:] for b in blocks for _ in range(b[0])]
    frame = pd.DataFrame(rows, columns=["fa", "fb", "c1", "c2", "y"])
    return frame.drop(columns="y"), frame["y"]


# One machine's refinement reselects {fa, fb} from a pool that the cache warming fills.
TRAP = {**EXACT, "max_rules": 2, "cache_warming": 1}


@pytest.mark.parametrize("parts", [1, 2, 5])
def test_the_post_refinement_escapes_what_the_main_loop_keeps(client, parts):
    X, y = swap_trap()
    want = rulesets.TarvelClassifier(**TRAP).fit(X, y)
    assert sorted(want.rules_["text"]) == ["fa", "fb"]
    got = rulesets.TarvelClassifier(**TRAP).fit(dask_of(X, parts), dask_of(y, parts))
    assert_same_model(got, want)
    assert got.dask_stats_["refined"] == 1
    # A pass that adopts, then one that finds nothing better: a round trip each, and the
    # polishing's steps.
    assert got.dask_stats_["refine_round_trips"] > 2


def test_the_post_refinement_never_lowers_the_value(client, capsys):
    for table, extra in [(swap_trap, TRAP), (near_ties, {**EXACT, "max_rules": 3}),
                         (planted, EXACT)]:
        X, y = table()
        rulesets.TarvelClassifier(verbose=1, **extra).fit(dask_of(X, 3), dask_of(y, 3))
        err = capsys.readouterr().err
        improved = [float(line.split("obj=")[1].split()[0]) for line in err.splitlines()
                    if "---> [Post] Found better ruleset" in line]
        end = float(err.split("---> [PostEnd] obj=")[1].split()[0])
        assert all(end >= v - 1e-9 for v in improved)
        # Any pass compares with the rules the main loop ended with.
        first = err.split("---> [PostImprove] obj=")
        assert len(first) > 1


def test_a_partition_without_rows_changes_nothing(client):
    X, y = planted()
    X_dask, y_dask = dask_of(X, 3), dask_of(y, 3)
    first = X_dask.map_partitions(lambda part: pd.Series(part.index >= 200, index=part.index))
    want = rulesets.TarvelClassifier(**EXACT).fit(X.iloc[200:], y.iloc[200:])
    got = rulesets.TarvelClassifier(**EXACT).fit(X_dask[first], y_dask[first])
    assert_same_model(got, want)


def test_repair_makes_a_step_exact_when_the_certificate_fails(client, monkeypatch):
    # One candidate a shard: the sum of the bounds rarely certifies the best of five
    # proposals, so the steps need the threshold round to agree with one machine.
    monkeypatch.setattr(_dask_fit, "KEEP", 1)
    X, y = near_ties()
    params = {**EXACT, "max_rules": 3}
    want = rulesets.TarvelClassifier(**params).fit(X, y)
    got = rulesets.TarvelClassifier(**params).fit(dask_of(X, 5), dask_of(y, 5))
    assert_same_model(got, want)
    assert got.dask_stats_["repaired"] > 0
    assert got.dask_stats_["unproven"] == 0


def test_progress_lines_name_the_round_trips_and_certificates(client, capsys):
    X, y = planted()
    rulesets.TarvelClassifier(verbose=1, **EXACT).fit(dask_of(X, 2), dask_of(y, 2))
    err = capsys.readouterr().err
    assert "---> [Dask] shards=2 records=600 bytes=" in err
    assert "---> [Dask DistortedGreedy] iter=0/4 itemset=" in err
    assert "certificate=met" in err
    assert "---> [Dask] rules=2 round_trips=" in err


def test_the_heuristic_counts_exactly_and_learns_as_well(client):
    X, y = planted(n=1000)
    params = {**EXACT, "exact_depth": 0}
    one = rulesets.TarvelClassifier(**params).fit(X, y)
    got = rulesets.TarvelClassifier(**params).fit(dask_of(X, 3), dask_of(y, 3))
    assert got.dask_stats_["unproven"] > 0  # nothing certifies a heuristic's choice
    # The model's training counts are those of its rules on the whole table.
    report = got.rule_report(X, y)
    assert report["pos"].tolist() == report["train_pos"].tolist()
    assert report["neg"].tolist() == report["train_neg"].tolist()
    assert got.score(X, y) >= one.score(X, y) - 0.02


@pytest.mark.parametrize("make,words", [
    (lambda X, y: dict(X=dask_of(X, 2), y=y), "y must be a Dask Series"),
    (lambda X, y: dict(X=dask_of(X, 2), y=dask_of(y, 3)), "as many partitions"),
    (lambda X, y: dict(X=dask_of(X, 2), y=dask_of(y, 2), cv=5, cv_sample=None),
     "set cv_sample"),
    (lambda X, y: dict(X=dask_of(X, 2), y=dask_of(y.where(y == 1, 2).mask(y.index < 5, 3), 2)),
     "two classes"),
])
def test_refuses_what_it_cannot_learn(client, make, words):
    X, y = planted(n=100)
    given = make(X, y)
    estimator = rulesets.TarvelClassifier(**{**EXACT, "cv": given.pop("cv", 0),
                                             "cv_sample": given.pop("cv_sample", 1000)})
    with pytest.raises(ValueError, match=words):
        estimator.fit(given["X"], given["y"])


@pytest.mark.parametrize("cls", [rulesets.TarvelClassifier, rulesets.VemmetClassifier])
def test_the_default_cross_validation_chooses_on_a_sample(client, cls):
    # A table smaller than cv_sample is its own sample: the choice is the one machine's, and
    # with the exact search (tarvel) so are the rules.
    X, y = planted()
    params = {k: v for k, v in EXACT.items() if k != "cv"}
    if cls is rulesets.VemmetClassifier:
        params = {"n_jobs": 1}
    want = cls(**params).fit(X, y)
    got = cls(**params).fit(dask_of(X, 3), dask_of(y, 3))
    chosen = [flag for flag in ("complex", "neg", "k") if flag in want.model_.options()]
    for flag in chosen:
        assert got.model_.options()[flag] == pytest.approx(want.model_.options()[flag])
    if cls is rulesets.TarvelClassifier:
        assert got.rules_["rule"].tolist() == want.rules_["rule"].tolist()
    # On a larger table only about cv_sample rows reach the driver, and a penalty relative to
    # the positives is scaled to the whole table's.
    big_X, big_y = planted(n=6000, seed=3)
    small = cls(**params, cv_sample=500).fit(dask_of(big_X, 4), dask_of(big_y, 4))
    assert small.score(big_X, big_y) > 0.9


def test_a_spent_budget_keeps_the_rules_found(client):
    X, y = planted()
    with pytest.warns(UserWarning, match="Run budget reached in DistortedGreedy"):
        got = rulesets.TarvelClassifier(**{**EXACT, "budget": 1e-9}).fit(dask_of(X, 2),
                                                                          dask_of(y, 2))
    assert got.rules_.empty


@pytest.mark.parametrize("parts", [2, 5])
def test_balanced_accuracy_searches_exactly_too(client, parts):
    X, y = planted()
    params = {**EXACT, "objective": "balanced"}
    want = rulesets.RuleSetClassifier(**params).fit(X, y)
    got = rulesets.RuleSetClassifier(**params).fit(dask_of(X, parts), dask_of(y, parts))
    assert_same_model(got, want)
    assert got.dask_stats_["unproven"] == 0


def test_vemmet_learns_from_the_shards_proposals(client):
    # F1's gain does not add up over partitions: the shards' heuristics propose, the driver
    # values their exact summed counts with F1's own gain.
    X, y = planted(n=1000)
    params = {"max_rules": 4, "n_jobs": 1, "random_state": 0}
    one = rulesets.VemmetClassifier(**params).fit(X, y)
    got = rulesets.VemmetClassifier(**params).fit(dask_of(X, 2), dask_of(y, 2))
    assert str(got) == str(one)  # on this table, the planted rules either way
    # A shard without positive rows proposes nothing.
    order = np.argsort(y.to_numpy(), kind="stable")
    rulesets.VemmetClassifier(**params).fit(dask_of(X.iloc[order], 4), dask_of(y.iloc[order], 4))
    report = got.rule_report(X, y)
    assert report["pos"].tolist() == report["train_pos"].tolist()
    assert got.score(X, y) >= one.score(X, y) - 0.02


def test_the_encoding_is_learnt_where_the_rows_are(client, monkeypatch):
    # Without cross-validation no row reaches the driver: it computes summaries and counts,
    # never a partition of X or y.
    X, y = planted()
    computed = []
    compute = client.compute

    def recording(collections, *args, **kwargs):
        computed.extend(collections if isinstance(collections, list) else [collections])
        return compute(collections, *args, **kwargs)

    monkeypatch.setattr(client, "compute", recording)
    got = rulesets.TarvelClassifier(**EXACT).fit(dask_of(X, 3), dask_of(y, 3))
    assert computed
    assert not [c for c in computed if isinstance(c, (dd.DataFrame, dd.Series))]
    assert_same_model(got, rulesets.TarvelClassifier(**EXACT).fit(X, y))


def test_the_binarisers_notes_warn_as_a_fit_in_memory_does(client):
    X, y = planted()
    X["id"] = [f"r{i}" for i in range(len(X))]
    X["score"] = np.where(np.arange(len(X)) % 50 == 0, "abc", X.x3.astype(str))

    def notes(X, y):
        with pytest.warns(UserWarning) as caught:
            rulesets.TarvelClassifier(**EXACT).fit(X, y)
        return [(str(w.message), w.filename) for w in caught
                if "Column" in str(w.message)]

    want = notes(X, y)
    assert len(want) == 2 and all(filename == __file__ for _, filename in want)
    assert notes(dask_of(X, 3), dask_of(y, 3)) == want


def test_a_failing_task_fails_the_fit_naming_its_stage(client):
    X, y = planted(n=100)
    weights = pd.Series(np.where(np.arange(100) == 70, -1.0, 1.0), name="w")
    with pytest.raises((RuntimeError, ValueError), match="weight|encoding the partitions"):
        rulesets.TarvelClassifier(**EXACT).fit(dask_of(X, 2), dask_of(y, 2), dask_of(weights, 2))


def test_a_shard_pickles_to_the_same_counts():
    X, y = planted(n=200)
    model = rulesets.TarvelClassifier(**{**EXACT, "max_rules": 0}).fit(X, y)
    import json
    encoding = json.dumps(json.loads(model.model_.json())["encoding"])
    layout = _dask_fit._LabelLayout(model.classes_, [str(c) for c in model.classes_], "y", "", None)
    shard = _dask_fit._make_shard(X, y, None, encoding, layout)
    back = pickle.loads(pickle.dumps(shard))
    itemsets = [[0], [1, 2], []]
    assert back.records == shard.records == 200
    np.testing.assert_array_equal(_core.shard_count(back, [[3]], itemsets),
                                  _core.shard_count(shard, [[3]], itemsets))


def test_two_worker_processes_fit_print_save_and_load(tmp_path):
    X, y = planted(n=300)
    want = rulesets.TarvelClassifier(**EXACT).fit(X, y)
    # The fit learns through the current client, which the in-process one of the other
    # tests must not be.
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as own, own.as_current():
        got = rulesets.TarvelClassifier(**EXACT).fit(dask_of(X, 4), dask_of(y, 4))
    assert_same_model(got, want)
    got.save(tmp_path / "model.json")
    loaded = rulesets.load(tmp_path / "model.json")
    assert str(loaded) == str(want)
    # A model file keeps the classes as texts.
    assert (loaded.predict(X) == want.predict(X).astype(str)).all()


def test_a_worker_lost_mid_fit_leaves_the_model_unchanged(monkeypatch):
    # The first worker's process ends after the shards are built; its nanny starts it
    # again and Dask rebuilds the shards it held from their partitions.
    X, y = planted(n=300)
    want = rulesets.TarvelClassifier(**EXACT).fit(X, y)
    gather = _dask_fit._Driver.gather
    lost = []

    def losing(driver, stage, function, *args):
        if stage == "proposing candidates" and not lost:
            assert driver.client.cluster is not None and driver.client.cluster.processes
            worker = sorted(driver.client.scheduler_info()["workers"])[0]
            lost.append(worker)
            try:
                driver.client.run(os._exit, 1, workers=[worker])
            except Exception:  # the connection ends with the worker
                pass
        return gather(driver, stage, function, *args)

    monkeypatch.setattr(_dask_fit._Driver, "gather", losing)
    # The fit learns through the current client, which the in-process one of the other
    # tests must not be.
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as own, own.as_current():
        got = rulesets.TarvelClassifier(**EXACT).fit(dask_of(X, 4), dask_of(y, 4))
    assert lost
    assert_same_model(got, want)
