"""One model file for Python and the command line: a DataFrame learns what its CSV learns,
a model saved by either side predicts the same rows the same on the other, and pickling
goes through the same document."""

import io
import json
import pickle
import warnings

import joblib
import numpy as np
import pandas as pd
import pytest

import rulesets

from conftest import AS_PROGRAMS, loans, predicted_by_rulemodel, run_program, shared_split


def rules_lines(text):
    return [line for line in text.splitlines() if line.startswith("Rule ")]


def tables_to_learn(tmp_path):
    """(CSV path, label column, positive label or None) of a raw table and a shared split."""
    loans_csv = tmp_path / "loans.csv"
    loans().to_csv(loans_csv, index=False)
    return [(loans_csv, "decision", "yes"), (shared_split("tic-tac-toe"), "label", None)]


@pytest.mark.parametrize("table", [0, 1])
@pytest.mark.parametrize("program,cls", [("tarvel", rulesets.TarvelClassifier),
                                         ("vemmet", rulesets.VemmetClassifier)])
def test_a_dataframe_learns_what_its_csv_learns(tmp_path, program, cls, table):
    csv, label, positive = tables_to_learn(tmp_path)[table]
    args = ["-positive", positive] if positive else []
    printed = json.loads(run_program(program, "-d", csv, "-l", label, *args, "-bins", "5",
                                     "-k", "6", "-p", "1", "-quiet", "-o", "json"))
    rows = pd.read_csv(csv)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the loans' identifier column
        # The programs' positive class: the one named, or label 1.
        model = cls(max_rules=6, n_jobs=1, positive_class=positive or 1,
                    **AS_PROGRAMS[program]).fit(
            rows.drop(columns=label), rows[label])
    learnt = model._document
    assert learnt["encoding"]["columns"] == printed["encoding"]["columns"]
    assert learnt["encoding"]["features"] == printed["encoding"]["features"]
    if program == "tarvel":  # vemmet draws from a new seed in every run
        assert learnt["rules"] == printed["rules"]


def test_a_model_saved_by_tarvel_predicts_alike_in_python(tmp_path, votes):
    train, test = shared_split("house-votes"), shared_split("house-votes", "test")
    saved = tmp_path / "cli.json"
    run_program("tarvel", "-d", train, "-l", "label", "-bins", "5", "-k", "5", "-p", "1",
                "-quiet", "-save", saved)
    model = rulesets.load(saved)
    assert isinstance(model, rulesets.TarvelClassifier)
    assert model.get_params()["max_rules"] == 5 and list(model.classes_) == ["0", "1"]
    rows = pd.read_csv(test)
    expected = predicted_by_rulemodel(saved, test)
    assert list(model.predict(rows)) == list(expected["prediction"])
    assert [";".join(map(str, r)) for r in model.explain(rows)] == list(expected["rules"])
    assert rules_lines(model.model_.text()) == rules_lines(run_program("rulemodel", "show", "-m",
                                                                       saved))


def test_explanations_and_the_rule_report_read_alike_in_python_and_rulemodel(tmp_path):
    train, test = shared_split("house-votes"), shared_split("house-votes", "test")
    saved = tmp_path / "cli.json"
    run_program("tarvel", "-d", train, "-l", "label", "-k", "4", "-p", "1", "-quiet",
                "-save", saved)
    model = rulesets.load(saved)
    rows = pd.read_csv(test, dtype=str)
    explained = pd.read_csv(io.StringIO(run_program(
        "rulemodel", "predict", "-m", saved, "-d", test, "-explain")), dtype=str,
        keep_default_na=False)
    mine = model.explain(rows.drop(columns="label"), closest=True)
    assert list(mine["explanation"]) == list(explained["explanation"])
    assert (mine["closest"] >= 0).any() and (mine["closest"] < 0).any()
    assert ((mine["closest"] >= 0) == (mine["rules"].map(len) == 0)).all()

    printed = pd.read_csv(io.StringIO(run_program(
        "rulemodel", "eval", "-m", saved, "-d", test, "-rules", "-o", "csv")))
    report = model.rule_report(rows.drop(columns="label"), rows["label"])
    assert list(report.columns) == list(printed.columns)
    pd.testing.assert_frame_equal(report, printed, check_dtype=False)


def test_the_rule_report_and_column_usage_count_the_rows_of_each_rule(votes):
    X, y = votes
    weights = np.where(np.arange(len(y)) % 3 == 0, 2.5, 1.0)
    model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1).fit(X, y, sample_weight=weights)
    report = model.rule_report(X, y, sample_weight=weights)
    # On its training rows a rule covers what it covered when learnt.
    assert np.allclose(report["pos"], report["train_pos"])
    assert np.allclose(report["neg"], report["train_neg"])
    assert np.allclose(report["recall"], report["train_recall"])
    with pytest.raises(ValueError, match="not a class of the model"):
        model.rule_report(X, np.where(y == 1, "yes", "no"))

    usage = model.column_usage_
    assert list(usage["column"]) == list(X.columns)
    read = usage[usage["conditions"] > 0]
    assert usage["conditions"].sum() == model.rules_["features"].map(len).sum()
    for column in read.itertuples():
        assert all(any(column.column == model._document["encoding"]["features"][f]["column"]
                       for f in model.rules_["features"][r]) for r in column.rules)
    assert (usage.loc[usage["conditions"] == 0, "positive_share"] == 0).all()
    assert read["positive_share"].between(0, 1).all() and len(read) > 0


def test_a_model_saved_by_python_predicts_alike_in_rulemodel(tmp_path):
    loans_csv, _, _ = tables_to_learn(tmp_path)[0]
    table = pd.read_csv(loans_csv)
    X, y = table.drop(columns=["decision", "id"]), table["decision"]
    model = rulesets.VemmetClassifier(max_rules=5, n_jobs=1, random_state=2,
                                      **AS_PROGRAMS["vemmet"]).fit(X, y)
    saved = tmp_path / "python.json"
    model.save(saved)
    document = json.loads(saved.read_text())
    assert document["program"] == "vemmet"
    assert document["options"]["k"] == "5" and document["options"]["bins"] == "5"
    assert document["encoding"]["positive"] == "yes"
    expected = predicted_by_rulemodel(saved, loans_csv)
    assert list(model.predict(X)) == list(expected["prediction"])
    back = rulesets.load(saved)
    assert str(back) == str(model)
    assert (back.predict(X) == model.predict(X)).all()
    assert np.allclose(back.predict_proba(X), model.predict_proba(X))


@pytest.mark.parametrize("dump,load", [(pickle.dumps, pickle.loads),
                                       (None, None)])
def test_pickled_estimators_predict_alike(tmp_path, votes, dump, load):
    X, y = votes
    model = rulesets.TarvelClassifier(max_rules=3, n_jobs=1).fit(X, y)
    if dump is None:
        joblib.dump(model, tmp_path / "model.joblib")
        copy = joblib.load(tmp_path / "model.joblib")
    else:
        copy = load(dump(model))
    assert str(copy) == str(model)
    assert (copy.predict(X) == model.predict(X)).all()
    assert copy.get_params() == model.get_params()


def test_a_model_file_that_is_not_one():
    with pytest.raises(ValueError):
        rulesets._core.Model.from_json('{"format": "something else"}')


def test_cv_runs_the_grid_of_the_command_line(votes):
    train = shared_split("house-votes")
    printed = json.loads(run_program("tarvel", "-d", train, "-l", "label", "-bins", "5", "-cv",
                                     "3", "-metric", "f1", "-p", "1", "-quiet", "-o", "json"))
    X, y = votes
    model = rulesets.TarvelClassifier(**{**AS_PROGRAMS["tarvel"], "cv": 3}, metric="f1",
                                      n_jobs=1).fit(X, y)
    learnt = model._document
    assert learnt["selection"]["folds"] == 3
    assert learnt["selection"] == printed["selection"]
    assert learnt["rules"] == printed["rules"]


def test_cv_sample_draws_the_sample_of_the_command_line(votes):
    train = shared_split("house-votes")
    printed = json.loads(run_program("tarvel", "-d", train, "-l", "label", "-bins", "5", "-cv",
                                     "3", "-cv-sample", "100", "-p", "1", "-quiet", "-o", "json"))
    X, y = votes
    learnt = rulesets.TarvelClassifier(**{**AS_PROGRAMS["tarvel"], "cv": 3, "cv_sample": 100},
                                       n_jobs=1).fit(X, y)._document
    assert learnt["selection"] == printed["selection"]
    assert learnt["rules"] == printed["rules"]
    assert learnt["options"]["cv-sample"] == printed["options"]["cv-sample"] == "100"
    default = rulesets.TarvelClassifier(**{**AS_PROGRAMS["tarvel"], "cv": 3},
                                        n_jobs=1).fit(X, y)._document
    assert "cv-sample" not in default["options"]


@pytest.mark.parametrize("params,args", [
    ({}, []),
    ({"cv_sample": 40000}, ["-cv-sample", "40000"]),  # set to the default's value: recorded
    ({"exact_depth": 2, "walk": "dfs"}, ["-e", "2", "-walk", "dfs"]),
    ({"exact_depth": 2, "walk": "beam", "beam_width": 4, "warm_heuristic": 1},
     ["-e", "2", "-walk", "beam", "-beam-width", "4", "-warm-heuristic", "1"]),
    ({"exact_depth": 2, "max_children": 3}, ["-e", "2", "-max-children", "3"]),
])
def test_options_are_recorded_when_set_as_the_command_line_records_them_when_given(
        votes, params, args):
    train = shared_split("house-votes")
    printed = json.loads(run_program("tarvel", "-d", train, "-l", "label", "-bins", "5", "-k",
                                     "3", "-t", "10m", "-p", "1", "-quiet", "-o", "json", *args))
    X, y = votes
    learnt = rulesets.TarvelClassifier(max_rules=3, time_limit=600, n_jobs=1,
                                       **{**AS_PROGRAMS["tarvel"], **params}).fit(X, y)._document
    assert list(learnt["options"]) == list(printed["options"])
    for option in ("cv-sample", "walk", "beam-width", "warm-heuristic", "max-children"):
        assert learnt["options"].get(option) == printed["options"].get(option)
    assert learnt["rules"] == printed["rules"]
    loaded = rulesets.TarvelClassifier._from_model(rulesets._core.Model.from_json(
        json.dumps(printed)))
    assert {name: loaded.get_params()[name] for name in params} == params


@pytest.fixture
def saved_loans(tmp_path):
    """A model of the loans with a text label, saved; its path and its document."""
    table = loans()
    model = rulesets.TarvelClassifier(max_rules=3, n_jobs=1).fit(
        table.drop(columns=["decision", "id"]), table["decision"])
    path = tmp_path / "m.json"
    model.save(path)
    return path, json.loads(path.read_text())


def _edit_options(d):
    d["options"]["t"] = "garbage"


def _edit_k(d):
    d["options"]["k"] = "abc"


def _edit_pos(d):
    d["rules"][0]["pos"] = -d["rules"][0]["pos"] - 1


def _edit_true_negatives(d):
    d["training"]["true_negatives"] = -1


def _edit_negative(d):
    d["encoding"]["negative"] = d["encoding"]["positive"]


def _edit_names(d):
    d["rules"][0]["names"][0] = "income>1000"


# Values of the right JSON type that no learning makes, edited by hand: each used to load
# and then predict probabilities outside [0, 1], every row positive, or take "garbage" for a
# time limit of 0 and "abc" to Python's int() message.
@pytest.mark.parametrize("edit,want", [
    (_edit_options, "bad model file: options.t: must be a duration such as 500ms or 1m30s, "
                    "not \"garbage\""),
    (_edit_k, "bad model file: options.k: must be an integer, not \"abc\""),
    (_edit_pos, "bad model file: rules[0].pos: must not be negative, not "),
    (_edit_true_negatives,
     "bad model file: training.true_negatives: must not be negative, not -1"),
    (_edit_negative, "bad model file: encoding.negative: the label \"yes\" of the negative rows "
                     "is the positive label"),
    (_edit_names, "bad model file: rules[0].names[0]: rule 0 names feature "),
])
def test_a_hand_edited_model_file_is_refused_naming_its_field(saved_loans, edit, want):
    path, document = saved_loans
    edit(document)
    path.write_text(json.dumps(document))
    with pytest.raises(ValueError) as refused:
        rulesets.load(path)
    assert str(refused.value).startswith(want)
    assert "\n" not in str(refused.value)


# A name holding a comma is one name: the file records such a list as an array, while the
# programs' "-na a,b" stays two texts.
def test_list_parameters_round_trip_through_the_model_file(tmp_path, votes):
    X, y = votes
    params = {"na_values": ["a,b", "?"], "ignore": [X.columns[0]], "numeric": [X.columns[1]]}
    model = rulesets.TarvelClassifier(max_rules=2, n_jobs=1, **params).fit(X, y)
    model.save(tmp_path / "m.json")
    document = json.loads((tmp_path / "m.json").read_text())
    assert document["options"]["na"] == ["a,b", "?"]
    assert document["options"]["ignore"] == X.columns[0]
    back = rulesets.load(tmp_path / "m.json")
    assert {name: back.get_params()[name] for name in params} == params

    run_program("tarvel", "-d", shared_split("house-votes"), "-l", "label", "-bins", "5",
                "-na", "a,b", "-k", "1", "-p", "1", "-quiet", "-save", tmp_path / "cli.json")
    assert rulesets.load(tmp_path / "cli.json").get_params()["na_values"] == ["a", "b"]


# save() is the programs' writer: a failed write (here past a file size limit) leaves the
# previous file whole, where it used to leave its first 1,024 bytes; the file's permission
# bits are kept.
def test_save_replaces_the_file_whole_or_not_at_all(saved_loans, tmp_path):
    import resource
    path, _ = saved_loans
    model = rulesets.load(path)
    previous = path.read_bytes()
    assert len(previous) > 1024
    path.chmod(0o600)
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, hard))
    try:
        with pytest.raises(OSError, match="File too large"):
            model.save(path)
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    assert path.read_bytes() == previous
    assert sorted(p.name for p in tmp_path.iterdir()) == ["m.json"]
    model.save(path)
    assert path.stat().st_mode & 0o777 == 0o600
    with pytest.raises(OSError, match="No such file or directory"):
        model.save(tmp_path / "missing" / "m.json")
