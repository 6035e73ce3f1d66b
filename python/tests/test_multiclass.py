"""Labels of several classes from a DataFrame: every class learns its rule sets, the
probabilities follow the decisions, and one model file serves Python and the command line
both ways."""

import html
import io
import json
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
    assert run_program("rulemodel", "show", "-m", tmp_path / "py.json") == fitted.model_.text()
    assert run_program("rulemodel", "show", "-m", tmp_path / "py.json", "-o", "text") == str(fitted)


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


def assert_exports_give(model, X, classes):
    """The SQL export run in SQLite and the Python export each give these classes."""
    db = sqlite3.connect(":memory:")
    X.to_sql("data", db, index=False)
    assert [label for (label,) in db.execute(model.to_sql())] == classes
    namespace = {}
    exec(model.to_python(), namespace)  # noqa: S102 - the exported function is under test
    assert [namespace["predict"](row) for row in X.to_dict("records")] == classes


@pytest.mark.parametrize("order", ["each", "ordered"])
@pytest.mark.parametrize("labels", [None, {"setosa": 3, "versicolor": 1, "virginica": 2}])
def test_exports_give_predict_for_every_class(order, labels):
    model, X, _ = iris_model(order, labels)
    expected = list(model.predict(X))
    assert_exports_give(model, X, expected)
    for c in model.classes_:
        try:
            query = model.to_pandas_query(c)
        except ValueError as refused:
            # Where the closest rules may decide, no query can say it: the export says so.
            assert "pandas query cannot say" in str(refused)
            continue
        assert list(X.eval(query, engine="python")) == [e == c for e in expected], c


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




# Rows of 0/1 cells x, y, z, the classes a hand-made model gives them, and whether its
# closest rules decide: a has the rule x AND y, b the rule z, c (the default) none. Of the
# training rows no rule covered, those that failed one of a's conditions were mostly a's (9
# of 10), those that failed b's mostly not; a missing cell fails its condition.
CLOSEST_ROWS = pd.DataFrame({
    "x": [1, 0, 0, 1, 1, 1],
    "y": pd.array([0, 0, 0, 1, None, 1], dtype="Int64"),
    "z": [0, 0, 1, 0, 0, 1],
})
CLOSEST_CLASSES = ["a", "c", "b", "a", "a", "b"]
CLOSEST_DECIDES = [True, False, False, False, True, False]
CLOSEST_RULES = {"a": [(["x", "y"], 8.0, 1.0, [9.0, 0.0], [1.0, 5.0])],
                 "b": [(["z"], 9.0, 1.0, [0.0], [9.0])], "c": []}
# The training rows of each class's rule set: true and false positives, false and true
# negatives. The uncovered shares (fn + 1) / (fn + tn + 2): a 3/31, b 2/32, c 5/42.
CLOSEST_TRAINING = {"a": [8.0, 1.0, 2.0, 27.0], "b": [9.0, 1.0, 1.0, 29.0],
                    "c": [0.0, 0.0, 4.0, 36.0]}


def closest_rules_model(tmp_path, rules=CLOSEST_RULES, training=CLOSEST_TRAINING):
    """A model file of 0/1 columns x, y, z with the default c: the encoding and options of
    a learning, the rules (features, pos, neg, near_pos, near_neg) and each class's
    training matrix given."""
    train = tmp_path / "train.csv"
    train.write_text("x,y,z,label\n1,1,0,a\n1,0,0,a\n0,0,1,b\n0,1,1,b\n0,0,0,c\n0,1,0,c\n",
                     encoding="utf-8")
    path = tmp_path / "closest.json"
    run_program("tarvel", "-d", train, "-l", "label", "-bins", 2, "-p", 1, "-quiet",
                "-save", path)
    document = json.loads(path.read_text(encoding="utf-8"))
    assert document["classes"]["uncovered"] == "nearest"
    features = [f["name"] for f in document["encoding"]["features"]]
    for c in document["classes"]["list"]:
        c["rules"] = [{"features": [features.index(n) for n in names], "names": names,
                       "pos": pos, "neg": neg, "near_pos": near_pos, "near_neg": near_neg}
                      for names, pos, neg, near_pos, near_neg in rules[c["label"]]]
        c["training"] = dict(zip(["true_positives", "false_positives", "false_negatives",
                                  "true_negatives"], training[c["label"]]))
    document["classes"]["default"] = "c"
    path.write_text(json.dumps(document), encoding="utf-8")
    return path


def assert_decided_everywhere(path, X, classes, tmp_path):
    """rulemodel eval and predict, the package's predict and predict_proba and the SQL and
    Python exports all give the rows these classes."""
    rows = tmp_path / "rows.csv"
    X.assign(label=classes).to_csv(rows, index=False)
    # eval's matrix holds every row on its diagonal: the model's own decision.
    report = json.loads(run_program("rulemodel", "eval", "-m", path, "-d", rows, "-o", "json"))
    assert report["accuracy"] == 1.0
    assert list(predicted_by_rulemodel(path, rows)["prediction"]) == classes
    model = rulesets.load(path)
    assert list(model.predict(X)) == classes
    assert list(model.classes_[model.predict_proba(X).argmax(axis=1)]) == classes
    assert_exports_give(model, X, classes)
    return model, rows


def test_rows_no_rule_covers_go_where_the_closest_rules_point_everywhere(tmp_path):
    path = closest_rules_model(tmp_path)
    model, rows = assert_decided_everywhere(path, CLOSEST_ROWS, CLOSEST_CLASSES, tmp_path)
    by_rulemodel = pd.read_csv(io.StringIO(run_program(
        "rulemodel", "predict", "-m", path, "-d", rows, "-explain")), dtype=str,
        keep_default_na=False)
    # No rule fired where the closest rules decide, so no rule is named.
    assert list(by_rulemodel["rule"]) == ["", "", "0", "0", "", "0"]
    assert by_rulemodel["explanation"][0] == (
        "no rule fires: closest rules decide a: meets 1 of 2 conditions of rule 0 of a; "
        "fails y")
    assert by_rulemodel["explanation"][1].startswith("no rule fires: the default c; closest: ")
    explained = model.explain(CLOSEST_ROWS, closest=True)
    assert list(explained["explanation"]) == list(by_rulemodel["explanation"])
    assert list(explained["prediction"]) == CLOSEST_CLASSES
    decided = explained[CLOSEST_DECIDES]
    assert list(decided["rule"]) == [-1, -1]
    assert list(decided["closest"]) == [0, 0] and list(decided["closest_class"]) == ["a", "a"]
    # The rule table and the report page say how such rows are decided.
    for page in [model._repr_html_(), run_program("rulemodel", "report", "-m", path)]:
        assert "the largest share decides; <b>c</b> on a tie" in page
    # No pandas query says it; the export refuses rather than disagree.
    with pytest.raises(ValueError, match="pandas query cannot say"):
        model.to_pandas_query("a")


# The row 0,1,0 fails one condition of a's rule (x) and of b's (z): equal shares tie.
TIED_ROW = pd.DataFrame({"x": [0], "y": [1], "z": [0]})
SAME_TRAINING = {"a": [8.0, 1.0, 2.0, 27.0], "b": [8.0, 1.0, 2.0, 27.0],
                 "c": [8.0, 1.0, 2.0, 27.0]}


@pytest.mark.parametrize("rules,expected", [
    # a and b offer (9 + 2u)/12, more than c's u: the class listed first.
    ({"a": [(["x", "y"], 8.0, 1.0, [9.0, 0.0], [1.0, 5.0])],
      "b": [(["z"], 9.0, 1.0, [9.0], [1.0])], "c": []}, "a"),
    # No training row came near: every class offers u, as c does: the default.
    ({"a": [(["x", "y"], 8.0, 1.0, [0.0, 0.0], [0.0, 0.0])],
      "b": [(["z"], 9.0, 1.0, [0.0], [0.0])], "c": []}, "c"),
    # Of b's two rules failing one condition, the more precise (z) decides, not the first.
    ({"a": [(["x", "y"], 8.0, 1.0, [0.0, 0.0], [9.0, 5.0])],
      "b": [(["x"], 1.0, 1.0, [0.0], [9.0]), (["z"], 9.0, 1.0, [9.0], [1.0])], "c": []}, "b"),
], ids=["first-listed", "default", "closest-by-precision"])
def test_ties_of_the_closest_rules_break_alike_everywhere(rules, expected, tmp_path):
    path = closest_rules_model(tmp_path, rules, SAME_TRAINING)
    model, _ = assert_decided_everywhere(path, TIED_ROW, [expected], tmp_path)
    if expected != "c":
        return
    # No class can offer more than the default: the closest rules never decide another, so
    # the exports are the plain ones and pandas has its query.
    assert "nearest" not in run_program("rulemodel", "export", "-m", path, "-f", "json")
    assert list(TIED_ROW.eval(model.to_pandas_query("c"), engine="python")) == [True]
