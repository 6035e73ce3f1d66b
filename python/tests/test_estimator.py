"""The classifiers as scikit-learn users meet them: parameters, labels, weights, the rules
table, probabilities, and their place in pipelines."""

import html
import inspect
import re
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.base import clone
from sklearn.compose import ColumnTransformer
from sklearn.impute import SimpleImputer
from sklearn.pipeline import Pipeline

import rulesets
from rulesets import _core

from conftest import AS_PROGRAMS, loans

ESTIMATORS = [(rulesets.TarvelClassifier, "tarvel"), (rulesets.VemmetClassifier, "vemmet")]
# The estimators' parameters that are no option of the programs.
OWN_PARAMETERS = {"positive_class": None, "class_weight": None, "random_state": None,
                  "verbose": 0}


@pytest.mark.parametrize("cls,program", ESTIMATORS)
def test_signatures_are_the_option_table(cls, program):
    options = {row["python"]: row for row in _core.option_table(program) if row["python"]}
    signature = inspect.signature(cls.__init__).parameters
    defaults = {name: p.default for name, p in signature.items() if name != "self"}
    assert defaults == {**{name: row["python_default"] for name, row in options.items()},
                        **OWN_PARAMETERS}
    assert list(signature)[1] == "max_rules"  # the one parameter given by position
    # Deliberate differences: a DataFrame is a raw table, so it is binarised, with cuts from
    # the labels; tarvel chooses its penalties and vemmet its rule budget by a small
    # cross-validation; None is the program's default (recorded only when set), a zero that
    # means none, or no names.
    differences = {"bins": (10, 0), "cuts": ("ranked", "quantile")}
    if program in ("tarvel", "vemmet"):
        differences.update(cv=(5, 0), cv_sample=(1000, 40000))
    if program == "tarvel":
        differences.update(select=("best", "1se"))
    for name, row in options.items():
        if name in differences:
            assert (row["python_default"], row["default"]) == differences[name], name
        elif row["python_default"] is None:
            assert (row["recorded_when_given"] or row["kind"] == "list" or name == "n_jobs"
                    or row["default"] == 0), name
        else:
            assert row["python_default"] == row["default"], name
    # Every parameter is described in the class's docstring.
    for name in defaults:
        assert re.search(rf"\b{name}\b", cls.__doc__), name


def test_the_objective_estimators_signature_is_every_programs_options():
    options = {}
    for program in _core.programs.values():
        options.update({row["python"]: row["python_default"]
                        for row in _core.option_table(program) if row["python"]})
    options["max_rules"] = 16  # the same for every objective
    signature = inspect.signature(rulesets.RuleSetClassifier.__init__).parameters
    defaults = {name: p.default for name, p in signature.items() if name != "self"}
    assert defaults == {"objective": "coverage", **options, **OWN_PARAMETERS}


def test_the_binding_refuses_a_setting_it_does_not_have():
    with pytest.raises(ValueError, match="unknown setting 'max_rule' of tarvel"):
        _core.fit_coverage({"max_rule": 3}, [], [], 0, 1)
    with pytest.raises(ValueError, match="walk must be 'dfs', 'bfs', 'best' or 'beam'"):
        _core.fit_coverage({"walk": "sideways"}, [], [], 0, 1)


@pytest.mark.parametrize("cls,_", ESTIMATORS)
def test_clone_and_params_round_trip(cls, _):
    estimator = cls(max_rules=3, na_values=["unknown"], cuts="label", budget=2.5)
    params = estimator.get_params()
    copy = clone(estimator)
    assert copy.get_params() == params and copy is not estimator
    other = cls().set_params(**params)
    assert other.get_params() == params


def test_text_labels_and_the_positive_class():
    table = loans()
    X, y = table.drop(columns=["decision", "id"]), table["decision"]
    model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1).fit(X, y)
    assert list(model.classes_) == ["no", "yes"]
    assert set(model.predict(X)) <= {"no", "yes"}
    assert model.score(X, y) > 0.9
    assert "income>" in str(model) and "job=clerk" in str(model)
    flipped = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, positive_class="no").fit(X, y)
    assert list(flipped.classes_) == ["no", "yes"]
    assert (flipped.predict_proba(X).argmax(axis=1) ==
            np.searchsorted(flipped.classes_, flipped.predict(X))).all()
    with pytest.raises(ValueError, match="positive_class 'maybe'"):
        rulesets.TarvelClassifier(positive_class="maybe").fit(X, y)


def test_a_feature_named_like_the_label_keeps_its_name(votes):
    X, y = votes
    X = X.assign(label=1 - y)
    model = rulesets.TarvelClassifier(max_rules=2, n_jobs=1).fit(X, y.rename(None))
    assert model._document["encoding"]["label"] == "label_1"
    assert "label" in [c["name"] for c in model._document["encoding"]["columns"]]


def test_the_identifier_column_is_left_out_with_a_warning():
    table = loans()
    with pytest.warns(UserWarning, match='"id".*keep it with categorical=\\[\'id\'\\]'):
        model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1).fit(
            table.drop(columns="decision"), table["decision"])
    assert not model.rules_["text"].str.contains("id=").any()


@pytest.mark.parametrize("y,params,message", [
    (["a"] * 10, {}, "one class only \\('a'\\)"),
    # Three classes learn every class, which one positive class contradicts.
    (["a", "b", "c", "a", "b", "c", "a", "b", "c", "a"], {"positive_class": "a"},
     "positive_class learns one class against the rest"),
    (["a", "b"] * 5, {"multiclass": "sideways"}, "multiclass must be 'each' or 'ordered'"),
    ([1.5, 2.5] * 5, {}, "Unknown label type"),
])
def test_labels_a_rule_set_cannot_learn(y, params, message):
    X = pd.DataFrame({"f": [0, 1] * 5})
    with pytest.raises(ValueError, match=message):
        rulesets.TarvelClassifier(**params).fit(X, y)


def test_bool_labels_and_the_rules_table(votes):
    X, y = votes
    model = rulesets.VemmetClassifier(max_rules=4, n_jobs=1, random_state=3).fit(X, y == 1)
    assert list(model.classes_) == [False, True]
    rules = model.rules_
    assert list(rules.columns) == ["rule", "class", "text", "literals", "features",
                                   "positives", "negatives", "precision", "conditions",
                                   "quoted_text"]
    assert (rules["class"] == True).all()  # noqa: E712 (the positive class, a bool)
    first = rules.iloc[0]
    assert first["text"] == " AND ".join(first["literals"])
    assert first["precision"] == pytest.approx(
        first["positives"] / (first["positives"] + first["negatives"]))
    explained = model.explain(X)
    assert (explained.map(len) > 0).tolist() == list(model.predict(X))


def test_probabilities_follow_the_rules_that_fire_or_the_closest_one(votes):
    X, y = votes
    model = rulesets.TarvelClassifier(max_rules=5, n_jobs=1).fit(X, y)
    proba = model.predict_proba(X)
    assert np.allclose(proba.sum(axis=1), 1)
    assert (model.classes_[proba.argmax(axis=1)] == model.predict(X)).all()
    assert (np.sign(model.decision_function(X)) == np.where(model.predict(X) == 1, 1, -1)).all()
    rules = model.rules_
    laplace = (rules["positives"] + 1) / (rules["positives"] + rules["negatives"] + 2)
    training = model._document["training"]
    uncovered = (training["false_negatives"] + 1) / (
        training["false_negatives"] + training["true_negatives"] + 2)
    near = [(r["near_pos"], r["near_neg"]) for r in model._document["rules"]]
    explained = model.explain(X, closest=True)
    assert (explained["closest"] >= 0).any(), "no uncovered row to check"
    for row, why in enumerate(explained.itertuples()):
        if why.rules:
            expected = max(max(laplace[list(why.rules)]), 0.5 + 1e-9) + 1e-9 * (
                len(why.rules) - 1)
        else:
            pos, neg = (counts[why.failed - 1] for counts in near[why.closest])
            expected = min((pos + 2 * uncovered) / (pos + neg + 2), 0.5 - 1e-9)
        assert proba[row, 1] == pytest.approx(expected, abs=1e-12)


def test_sample_weight_counts_as_repeated_rows(votes):
    X, y = votes
    weights = np.where(np.arange(len(y)) % 3 == 0, 3, 1)
    repeated = np.repeat(np.arange(len(y)), weights)
    # Without cv, whose folds differ between repeated rows and weighted ones.
    weighted = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, cv=0).fit(
        X, y, sample_weight=weights)
    expanded = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, cv=0).fit(
        X.iloc[repeated].reset_index(drop=True), y.iloc[repeated].reset_index(drop=True))
    plain = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, cv=0).fit(X, y)
    assert weighted.rules_[["text", "positives", "negatives"]].equals(
        expanded.rules_[["text", "positives", "negatives"]])
    assert not weighted.rules_[["text", "positives", "negatives"]].equals(
        plain.rules_[["text", "positives", "negatives"]])


def rare_positives(n=400, rare=8):
    """A 0/1 table whose label "yes" is rare: the flag "hit" marks every yes and as many no;
    "odd" marks every other row, whatever its class."""
    hit = (np.arange(n) < 2 * rare).astype(int)
    X = pd.DataFrame({"hit": hit, "odd": np.arange(n) % 2})
    return X, pd.Series(np.where(np.arange(n) < rare, "yes", "no"), name="label")


@pytest.mark.parametrize("labels,weights,positive", [
    (["a", "b", "b"], None, "a"),            # fewer rows, although first in order
    (["a", "a", "b"], None, "b"),
    (["a", "b", "a", "b"], None, "b"),       # a tie: the later class, as before
    (["a", "b", "b"], [5, 1, 1], "b"),       # the class that weighs less
])
@pytest.mark.parametrize("cls", [rulesets.TarvelClassifier, rulesets.VemmetClassifier])
def test_the_default_positive_class_is_the_rarer(cls, labels, weights, positive):
    X = pd.DataFrame({"f": np.arange(len(labels) * 10) % 2})
    y = np.repeat(labels, 10)
    weights = None if weights is None else np.repeat(weights, 10)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a table without a rule to learn
        model = cls(max_rules=2, n_jobs=1).fit(X, y, sample_weight=weights)
    assert model.positive_class_ == positive
    assert model._document["encoding"]["positive"] == positive
    named = cls(max_rules=2, n_jobs=1, positive_class="a")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert named.fit(X, y).positive_class_ == "a"


@pytest.mark.parametrize("class_weight", ["balanced", {"yes": 3.0, "no": 0.5}, {"yes": 2.0}])
def test_class_weight_weighs_the_rows_of_each_class(class_weight):
    X, y = rare_positives()
    by_class = {"balanced": {"yes": 400 / 16, "no": 400 / 784}}.get(
        class_weight if isinstance(class_weight, str) else "", class_weight)
    row_weights = np.array([by_class.get(label, 1.0) for label in y])
    sample_weight = np.where(np.arange(len(y)) % 2 == 0, 2.0, 1.0)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        weighted = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, class_weight=class_weight,
                                             positive_class="yes").fit(X, y, sample_weight)
        given = rulesets.TarvelClassifier(max_rules=4, n_jobs=1, positive_class="yes").fit(
            X, y, sample_weight * row_weights)
    assert weighted.rules_[["text", "positives", "negatives"]].equals(
        given.rules_[["text", "positives", "negatives"]])
    assert weighted._document["training"] == given._document["training"]


@pytest.mark.parametrize("class_weight,message", [
    ("even", "class_weight must be None, 'balanced' or a dict"),
    ({"yes": -1.0}, "class_weight must give every class a finite weight"),
    ({"maybe": 2.0}, "not in class_weight"),
])
def test_bad_class_weights(class_weight, message):
    X, y = rare_positives()
    with pytest.raises(ValueError, match=message):
        rulesets.TarvelClassifier(class_weight=class_weight).fit(X, y)


def test_rare_positives_learn_with_balanced_weights_and_warn_without():
    X, y = rare_positives()
    # Without weights, the rule hit=1 costs as many negatives as it gains positives.
    with pytest.warns(UserWarning, match="no rule.*rows of the positive class 'yes', try "
                                         "class_weight='balanced'"):
        plain = rulesets.TarvelClassifier(n_jobs=1, cv=0).fit(X, y)
    assert plain.rules_.empty
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        balanced = rulesets.TarvelClassifier(n_jobs=1, cv=0, class_weight="balanced").fit(X, y)
    assert list(balanced.rules_["text"]) == ["hit"]


def test_rules_that_cover_almost_no_positive_are_warned_about():
    # a picks out one of the three positives; b the other two, among thirty negatives.
    X = pd.DataFrame({"a": [1] + [0] * 99, "b": [0, 1, 1] + [1] * 30 + [0] * 67})
    y = np.where(np.arange(100) < 3, 1, 0)
    with pytest.warns(UserWarning, match="the rules cover 1 of the 3 training rows of the "
                                         "positive class 1"):
        model = rulesets.TarvelClassifier(max_rules=1, n_jobs=1, cv=0).fit(X, y)
    assert list(model.rules_["text"]) == ["a"]


@pytest.mark.parametrize("weights,message", [
    (lambda n: np.full(n, -1.0), "not negative"),
    (lambda n: np.full(n, np.inf), "finite"),
    (lambda n: np.ones(n + 1), "sample_weight.shape"),
])
def test_bad_sample_weights(votes, weights, message):
    X, y = votes
    with pytest.raises(ValueError, match=message):
        rulesets.TarvelClassifier().fit(X, y, sample_weight=weights(len(y)))


def test_same_random_state_same_rules(votes):
    X, y = votes
    fits = [rulesets.VemmetClassifier(max_rules=6, n_jobs=1, random_optimization=1,
                                      random_state=7).fit(X, y) for _ in range(2)]
    assert str(fits[0]) == str(fits[1])
    with pytest.raises(ValueError, match="random_state"):
        rulesets.VemmetClassifier(random_state=-1).fit(X, y)


def test_out_of_range_parameters_name_the_option(votes):
    X, y = votes
    with pytest.raises(ValueError, match="max_rules \\(-k\\) must not be negative"):
        rulesets.TarvelClassifier(max_rules=-1).fit(X, y)
    with pytest.raises(ValueError, match="bins must be at least 1"):
        rulesets.TarvelClassifier(bins=0).fit(X, y)
    with pytest.raises(ValueError, match="cv_sample \\(-cv-sample\\) must not be negative"):
        rulesets.TarvelClassifier(cv=3, cv_sample=-1).fit(X, y)
    with pytest.raises(ValueError, match="beam_width \\(-beam-width\\) must be at least 1"):
        rulesets.TarvelClassifier(exact_depth=2, walk="beam", beam_width=0).fit(X, y)
    with pytest.raises(ValueError, match="max_children \\(-max-children\\) must not be negative"):
        rulesets.TarvelClassifier(exact_depth=2, max_children=-1).fit(X, y)
    with pytest.raises(ValueError, match="walk must be 'dfs', 'bfs', 'best' or 'beam'"):
        rulesets.TarvelClassifier(exact_depth=2, walk="sideways").fit(X, y)


@pytest.mark.parametrize("parameters, complaint", [
    ({"walk": "bfs"}, r"walk \(-walk\), beam_width \(-beam-width\), warm_heuristic "
                      r"\(-warm-heuristic\) and max_children \(-max-children\) need "
                      r"exact_depth \(-e\): without it no exact search runs"),
    ({"warm_heuristic": 1}, "need exact_depth"),
    ({"max_children": 2}, "need exact_depth"),
    ({"exact_depth": 2, "beam_width": 8},
     r"beam_width \(-beam-width\) needs walk \(-walk\) beam"),
])
def test_exact_search_options_refuse_to_do_nothing(votes, parameters, complaint):
    X, y = votes
    with pytest.raises(ValueError, match=complaint):
        rulesets.TarvelClassifier(**parameters).fit(X, y)


def test_pipeline_with_a_column_transformer():
    table = loans()
    X, y = table.drop(columns=["decision", "id"]), table["decision"]
    prepare = ColumnTransformer([("numbers", SimpleImputer(strategy="median"), ["income", "age"]),
                                 ("kept", "passthrough", ["job"])])
    prepare.set_output(transform="pandas")
    pipeline = Pipeline([("prepare", prepare),
                         ("rules", rulesets.TarvelClassifier(max_rules=4, n_jobs=1))])
    pipeline.fit(X, y)
    assert pipeline.score(X, y) > 0.85
    assert "numbers__income>" in str(pipeline.named_steps["rules"])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        pipeline.predict(X.iloc[:5])


def test_a_notebook_shows_the_fitted_models_rule_table(votes):
    X, y = votes
    model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1)
    assert "TarvelClassifier" in model._repr_mimebundle_()["text/html"]  # the parameters
    model.fit(X, y)
    page = model._repr_html_()
    assert page == model._repr_mimebundle_()["text/html"]
    assert page.count("<tr>") == len(model.rules_) + 1
    for rule in model.rules_.itertuples():
        assert all(f"<code>{html.escape(c)}</code>" in page for c in rule.literals)
        assert f"<td>{rule.precision:.4f}</td>" in page


def test_plot_rules_draws_the_rows_each_rule_covers(votes):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    X, y = votes
    model = rulesets.TarvelClassifier(max_rules=4, n_jobs=1).fit(X, y)
    n = len(model.rules_)
    training = model.plot_rules()
    widths = [p.get_width() for p in training.patches]
    assert widths == list(model.rules_["positives"]) + list(model.rules_["negatives"])
    report = model.rule_report(X.iloc[:40], y.iloc[:40])
    both = model.plot_rules(X.iloc[:40], y.iloc[:40])
    assert len(both.patches) == 4 * n
    assert [p.get_width() for p in both.patches[2 * n:3 * n]] == list(report["pos"])
    assert len(both.get_yticklabels()) == n
    matplotlib.pyplot.close("all")
