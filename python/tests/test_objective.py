"""RuleSetClassifier: the objective named by a parameter learns as its program does."""

import json

import pandas as pd
import pytest

import rulesets

from conftest import run_program, shared_split


@pytest.mark.parametrize("objective,program", [("coverage", "tarvel"), ("balanced", "balacc")])
def test_an_objective_learns_what_its_program_learns(objective, program):
    csv = shared_split("house-votes")
    printed = json.loads(run_program(program, "-d", csv, "-l", "label", "-bins", "5", "-k", "6",
                                     "-p", "1", "-quiet", "-o", "json"))
    rows = pd.read_csv(csv)
    model = rulesets.RuleSetClassifier(objective, max_rules=6, n_jobs=1).fit(
        rows.drop(columns="label"), rows["label"])
    assert model._document["program"] == program
    assert model._document["rules"] == printed["rules"]


def test_a_balanced_accuracy_model_file_loads_with_its_objective(tmp_path):
    train, test = shared_split("house-votes"), shared_split("house-votes", "test")
    saved = tmp_path / "balacc.json"
    run_program("balacc", "-d", train, "-l", "label", "-bins", "5", "-k", "5", "-p", "1",
                "-quiet", "-save", saved)
    model = rulesets.load(saved)
    assert isinstance(model, rulesets.RuleSetClassifier)
    assert model.get_params()["objective"] == "balanced"
    assert model.get_params()["max_rules"] == 5
    rows = pd.read_csv(test)
    expected = run_program("rulemodel", "predict", "-m", saved, "-d", test).splitlines()[1:]
    assert [line.split(",")[1] for line in expected] == list(model.predict(rows))


@pytest.mark.parametrize("params,message", [
    ({"objective": "gini"}, "objective must be one of"),
    ({"objective": "f1", "exact_depth": 2}, "exact_depth does not apply to objective='f1'"),
    ({"objective": "balanced", "factor": 0.5}, "factor does not apply"),
])
def test_an_unknown_objective_or_a_parameter_it_lacks_is_refused(votes, params, message):
    X, y = votes
    with pytest.raises(ValueError, match=message):
        rulesets.RuleSetClassifier(**params).fit(X, y)
