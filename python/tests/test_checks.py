"""What the estimators refuse, and what they warn about, in the parameters' own words: no
learning ends in a silent empty model, and no value reaches the library as a C++ cast
error."""

import logging
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesets

BOTH = [rulesets.TarvelClassifier, rulesets.VemmetClassifier]


def planted(n=200):
    """flag decides the label; level is noise."""
    rng = np.random.default_rng(0)
    X = pd.DataFrame({"flag": rng.integers(0, 2, n), "level": rng.integers(0, 3, n)})
    return X, X["flag"].rename("label")


@pytest.mark.parametrize("cls", BOTH)
@pytest.mark.parametrize("parameters,message", [
    ({"pos": np.inf}, r"pos \(-pos\) must be a finite number"),
    ({"neg": np.nan}, r"neg \(-neg\) must be a finite number"),
    ({"complexity": np.inf}, r"complexity \(-complex\) must be a finite number"),
    ({"diversity": np.nan}, r"diversity \(-diverse\) must be a finite number"),
    ({"time_limit": 1e300}, r"time_limit \(-t\) must be at most 9223372036 seconds"),
    ({"time_limit": np.nan}, r"time_limit \(-t\) must be a finite number of seconds"),
    ({"budget": -np.inf}, r"budget \(-budget\) must be a finite number of seconds"),
    ({"budget": -1e300}, r"budget \(-budget\) must not be negative"),
    ({"max_rules": 2**31}, r"max_rules must be an integer from -2147483648 to 2147483647"),
    ({"max_rules": -1}, r"max_rules \(-k\) must not be negative"),
    ({"exact_max_size": -2**31 - 1}, r"exact_max_size must be an integer from"),
    ({"n_jobs": 2**40}, r"n_jobs \(-p\) must be at most 1024"),
    ({"random_state": 2**64}, r"random_state must be None, an integer from 0 to 2\*\*64 - 1"),
    ({"time_limit": "1s"}, r"time_limit must be a number, not '1s'"),
    ({"metric": 1}, r"metric must be a text, not 1"),
])
def test_bad_parameters_name_the_parameter(cls, parameters, message):
    X, y = planted()
    with pytest.raises(ValueError, match=message):
        cls(**parameters).fit(X, y)


def test_bad_parameters_of_one_estimator():
    X, y = planted()
    with pytest.raises(ValueError, match=r"factor \(-fac\) must be a finite number"):
        rulesets.VemmetClassifier(factor=np.nan).fit(X, y)
    with pytest.raises(ValueError, match=r"exact_depth must be an integer from"):
        rulesets.TarvelClassifier(exact_depth=2**40).fit(X, y)
    # A NaN pos keeps the message it always had.
    with pytest.raises(ValueError, match=r"pos \(-pos\) must be greater than 0"):
        rulesets.TarvelClassifier(pos=np.nan).fit(X, y)


@pytest.mark.parametrize("cls", BOTH)
@pytest.mark.parametrize("weights,message", [
    (lambda y: np.zeros(len(y)), "Every row weighs 0 by sample_weight"),
    (lambda y: np.full(len(y), 1e-46), "Every row weighs 0 by sample_weight"),
    (lambda y: np.where(y == 1, 0.0, 1.0), "The positive class weighs 0 in all by sample_weight"),
])
def test_weightless_rows_are_refused(cls, weights, message):
    X, y = planted()
    with pytest.raises(ValueError, match=message):
        cls(positive_class=1).fit(X, y, sample_weight=weights(y))


def test_vemmet_refuses_a_weightless_negative_class():
    X, y = planted()
    with pytest.raises(ValueError, match="beta_neg derived from the class weights is [+]Inf"):
        rulesets.VemmetClassifier(positive_class=1).fit(
            X, y, sample_weight=np.where(y == 1, 1.0, 0.0))


@pytest.mark.parametrize("rename,parameters,message", [
    ({"flag": "fl\udcffag"}, {}, "the column name 'fl\\\\udcffag' is not valid Unicode text"),
    ({}, {"na_values": ["\ud800"]}, "na_values '\\\\ud800' is not valid Unicode text"),
    ({}, {"ignore": "\udc80"}, "ignore '\\\\udc80' is not valid Unicode text"),
])
def test_lone_surrogates_are_named(rename, parameters, message):
    X, y = planted()
    with pytest.raises(ValueError, match=message):
        rulesets.TarvelClassifier(**parameters).fit(X.rename(columns=rename), y)


def test_non_number_cells_where_a_model_is_applied_are_warned_about():
    X = pd.DataFrame({"a": np.arange(1.5, 41.5)})
    y = (X["a"] > 20).astype(int)
    model = rulesets.TarvelClassifier(bins=3, n_jobs=1, positive_class=1).fit(X, y)
    rows = pd.DataFrame({"a": ["25,5", "30.5", "35,5", "old"]})
    note = 'Column "a": 3 cells that are not numbers count as missing: "25,5", "35,5", "old".'
    for apply in (model.predict, model.predict_proba, model.explain):
        with pytest.warns(UserWarning, match=note) as caught:
            applied = apply(rows)
        assert [w.filename for w in caught] == [__file__], apply.__name__
    assert [len(rules) > 0 for rules in applied] == [False, True, False, False]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        model.predict(pd.DataFrame({"a": ["25.5", None]}))


def test_learning_warnings_are_python_warnings(caplog):
    X, y = planted()
    logging.captureWarnings(True)
    try:
        with caplog.at_level(logging.WARNING, logger="py.warnings"):
            rulesets.TarvelClassifier(cv=0, cv_sample=100, n_jobs=1).fit(X, y)
    finally:
        logging.captureWarnings(False)
    assert "cv_sample (-cv-sample) changes nothing without cv (-cv)" in caplog.text

    # A budget that no fold learning fits in chooses nothing: the quantile cuts stay, and the
    # model records them.
    with pytest.warns(UserWarning, match="the given settings are kept, with quantile cuts"):
        chosen = rulesets.TarvelClassifier(cuts="auto", cv=3, budget=1e-9, n_jobs=1).fit(X, y)
    assert chosen._document["options"]["cuts"] == "quantile"

    with pytest.warns(UserWarning, match='Column "level": na_values [(]-na[)] names every value'):
        emptied = rulesets.TarvelClassifier(na_values=["0", "1", "2"], n_jobs=1).fit(
            X.astype({"level": str}), y)
    assert "level" not in [c["name"] for c in emptied._document["encoding"]["columns"]]


def test_an_empty_cross_validation_choice_is_a_warning():
    rng = np.random.default_rng(5)
    X = pd.DataFrame({f"n{i}": rng.integers(0, 2, 200) for i in range(4)})
    y = (np.arange(200) % 20 == 0).astype(int)
    with pytest.warns(UserWarning, match="^the setting chosen by cv [(]-cv[)] learns no rule"):
        rulesets.TarvelClassifier(cv=5, n_jobs=1).fit(X, y)


def test_frame_errors_speak_of_data_and_positions():
    X, y = planted(40)
    model = rulesets.TarvelClassifier(n_jobs=1, positive_class=1).fit(X, y)
    rows = X.copy()
    rows.loc[19, "flag"] = 2
    rows.index += 100  # positions, not the index labels, name the rows
    with pytest.raises(ValueError) as raised:
        model.predict(rows)
    assert str(raised.value) == \
        'Invalid data: row 19 (counted from 0), column "flag": "2" is not 0 or 1'


def test_a_category_column_of_numbers_is_pointed_to_numbers():
    n = 2000
    cells = ["unknown" if i % 5 == 0 else str(i) for i in range(n)]
    X = pd.DataFrame({"m": cells})
    y = np.arange(n) % 2
    with pytest.raises(ValueError, match=r"leave it out with ignore=\['m'\], or read it as "
                                         r"numbers with na_values=\['unknown'\] or "
                                         r"numeric=\['m'\]$"):
        rulesets.TarvelClassifier().fit(X, y)
