"""Labels of several classes from a DataFrame: every class learns its rule sets, the
probabilities follow the decisions, and one model file serves Python and the command line
both ways."""

import html
import io
import sqlite3

import numpy as np
import pandas as pd
import pytest
from sklearn.multiclass import OneVsRestClassifier

import rulesets

from conftest import REPO, run_program

CLASSIFIERS = [rulesets.TarvelClassifier, rulesets.VemmetClassifier,
               lambda **p: rulesets.RuleSetClassifier("balanced", **p)]


def iris(part="train"):
    """The iris split the repository ships (data/)."""
    return REPO / "data" / f"iris.{part}.csv"


def predicted_by_rulemodel(model_path, csv_path):
    out = run_program("rulemodel", "predict", "-m", model_path, "-d", csv_path)
    return pd.read_csv(io.StringIO(out), dtype=str, keep_default_na=False)


@pytest.mark.parametrize("cls", CLASSIFIERS)
@pytest.mark.parametrize("order", [None, "each", "ordered"])
def test_every_class_and_probabilities_that_follow_the_decisions(cls, order):
    train, test = pd.read_csv(iris()), pd.read_csv(iris("test"))
    model = cls(max_rules=4, n_jobs=1, random_state=0, multiclass=order).fit(
        train.drop(columns="class"), train["class"])
    assert list(model.classes_) == ["setosa", "versicolor", "virginica"]
    rules = model.rules_
    assert set(rules["class"]) <= set(model.classes_)
    if order == "ordered":  # the largest class is the default and has no rules
        assert rules["class"].nunique() == 2
    X = test.drop(columns="class")
    predicted = model.predict(X)
    probability = model.predict_proba(X)
    assert probability.shape == (len(X), 3)
    assert np.allclose(probability.sum(axis=1), 1)
    assert list(model.classes_[probability.argmax(axis=1)]) == list(predicted)
    assert (predicted == test["class"]).mean() > 0.8


def test_two_classes_learn_every_class_when_asked():
    X = pd.DataFrame({"c": ["p", "q"] * 20, "g": [0, 0, 1, 1] * 10})
    y = np.where(X["c"] == "p", "yes", "no")
    binary = rulesets.TarvelClassifier(max_rules=2, n_jobs=1).fit(X, y)
    both = rulesets.TarvelClassifier(max_rules=2, n_jobs=1, multiclass="each").fit(X, y)
    assert set(binary.rules_["class"]) == {"yes"}
    assert set(both.rules_["class"]) == {"no", "yes"}
    assert list(both.predict(X)) == list(y)
    assert "classes" in both._document and "classes" not in binary._document


def test_integer_classes_keep_their_type_and_order():
    X = pd.DataFrame({"f": list(range(30))})
    y = np.array([2] * 10 + [10] * 10 + [1] * 10)  # as text "10" sorts before "2"
    model = rulesets.TarvelClassifier(max_rules=2, n_jobs=1).fit(X, y)
    assert list(model.classes_) == [1, 2, 10]
    assert (model.predict(X) == y).mean() > 0.9
    assert model.predict_proba(X).argmax(axis=1).tolist() == [
        list(model.classes_).index(c) for c in model.predict(X)]


@pytest.mark.parametrize("program,cls", [("tarvel", rulesets.TarvelClassifier),
                                         ("vemmet", rulesets.VemmetClassifier)])
def test_one_model_file_both_ways(tmp_path, program, cls):
    train, test = iris(), iris("test")
    rows = pd.read_csv(test)
    # The command line learns, Python applies.
    saved = tmp_path / "cli.json"
    run_program(program, "-d", train, "-l", "class", "-bins", "5", "-k", "4", "-p", "1",
                "-quiet", "-save", saved)
    model = rulesets.load(saved)
    assert isinstance(model, cls) and list(model.classes_) == ["setosa", "versicolor",
                                                               "virginica"]
    assert list(model.predict(rows)) == list(predicted_by_rulemodel(saved, test)["prediction"])
    # Python learns, the command line applies.
    table = pd.read_csv(train)
    fitted = cls(max_rules=4, n_jobs=1, random_state=0).fit(table.drop(columns="class"),
                                                            table["class"])
    fitted.save(tmp_path / "py.json")
    by_rulemodel = predicted_by_rulemodel(tmp_path / "py.json", test)
    assert list(fitted.predict(rows.drop(columns="class"))) == list(by_rulemodel["prediction"])
    assert run_program("rulemodel", "show", "-m", tmp_path / "py.json") == str(fitted)


def test_one_vs_rest_still_wraps_the_binary_learning():
    table = pd.read_csv(iris())
    model = OneVsRestClassifier(rulesets.TarvelClassifier(max_rules=3, n_jobs=1)).fit(
        table.drop(columns="class"), table["class"])
    assert len(model.estimators_) == 3
    assert all("classes" not in e._document for e in model.estimators_)
    assert (model.predict(table.drop(columns="class")) == table["class"]).mean() > 0.8


def iris_model(order, labels=None):
    """A model of the iris split, its test rows and their classes; labels maps the class
    names to other labels."""
    train, test = pd.read_csv(iris()), pd.read_csv(iris("test"))
    y, y_test = train["class"], test["class"]
    if labels is not None:
        y, y_test = y.map(labels), y_test.map(labels)
    model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, multiclass=order).fit(
        train.drop(columns="class"), y)
    return model, test.drop(columns="class"), y_test


@pytest.mark.parametrize("order", ["each", "ordered"])
@pytest.mark.parametrize("labels", [None, {"setosa": 3, "versicolor": 1, "virginica": 2}])
def test_exports_give_predict_for_every_class(order, labels):
    model, X, _ = iris_model(order, labels)
    expected = list(model.predict(X))
    db = sqlite3.connect(":memory:")
    X.to_sql("data", db, index=False)
    assert [label for (label,) in db.execute(model.to_sql())] == expected
    namespace = {}
    exec(model.to_python(), namespace)  # noqa: S102 - the exported function is under test
    assert [namespace["predict"](row) for row in X.to_dict("records")] == expected
    for c in model.classes_:
        assert list(X.eval(model.to_pandas_query(c), engine="python")) == [
            e == c for e in expected], c


def test_a_pandas_query_of_several_classes_names_its_class():
    model, _, _ = iris_model("each")
    for class_, message in [(None, "name one of"), ("rose", "'rose' is not a class")]:
        with pytest.raises(ValueError, match=message):
            model.to_pandas_query(class_)


@pytest.mark.parametrize("order", ["each", "ordered"])
def test_python_and_rulemodel_explain_and_report_alike(order, tmp_path):
    model, X, y = iris_model(order)
    path = tmp_path / "model.json"
    model.save(path)
    rows = tmp_path / "rows.csv"
    X.assign(**{"class": y}).to_csv(rows, index=False)
    explained = model.explain(X, closest=True)
    assert list(explained["prediction"]) == list(model.predict(X))
    by_rulemodel = pd.read_csv(io.StringIO(run_program(
        "rulemodel", "predict", "-m", path, "-d", rows, "-explain")), dtype=str,
        keep_default_na=False)
    assert list(explained["explanation"]) == list(by_rulemodel["explanation"])
    class_of = model.rules_["class"]
    for row in explained.itertuples():
        assert row.rule == -1 or (row.rule in row.rules
                                  and class_of[row.rule] == row.prediction)
        assert row.prediction not in row.also
        assert set(row.also) == set(class_of[list(row.rules)]) - {row.prediction}
        assert row.closest_class == (class_of[row.closest] if row.closest >= 0 else None)
        if row.rules:  # the runner-up is of another class
            assert row.closest_class != row.prediction
    report = model.rule_report(X, y)
    assert list(report.columns[:2]) == ["rule", "class"]
    by_eval = pd.read_csv(io.StringIO(run_program(
        "rulemodel", "eval", "-m", path, "-d", rows, "-rules", "-o", "csv")))
    pd.testing.assert_frame_equal(report.drop(columns="text"),
                                  by_eval.drop(columns="text").astype(report.dtypes.drop("text")
                                                                      .to_dict()),
                                  check_dtype=False)
    assert model.to_text() == run_program("rulemodel", "show", "-m", path, "-o", "text")


def test_the_views_of_several_classes():
    model, X, y = iris_model("ordered")
    page = model._repr_html_()
    assert "<th>class</th>" in page and "<b>virginica</b> where it meets none" in page
    for rule in model.rules_.itertuples():
        assert f"<tr><td>{rule.rule}</td><td>{html.escape(str(rule[2]))}</td>" in page
    usage = model.column_usage_
    assert sorted(r for rules in usage["rules"] for r in rules) == sorted(
        r for r, features in enumerate(model.rules_["features"]) for _ in
        {model._document["encoding"]["features"][f]["column"] for f in features})
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    ax = model.plot_rules(X, y)
    assert [t.get_text().split(":")[0] for t in ax.get_yticklabels()] == [
        f"{r} {c}" for r, c in zip(model.rules_["rule"], model.rules_["class"])]
    matplotlib.pyplot.close("all")
