"""One reading of a cell's value whatever holds it: a model fitted on a column in one dtype
predicts the same values in another dtype alike, and so do rulemodel on the frame saved as
CSV and Python on that CSV read back by pandas; bytes are text; dates and durations are
numbers of days whose cuts read as dates; times of day and periods are refused with a line
that says how to convert them."""

import datetime
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesets

from conftest import predicted_by_rulemodel

N = 120
RNG = np.random.default_rng(5)
FLAGS = RNG.random(N) < 0.5   # the bool cases' values
CODES = RNG.integers(0, 5, N)  # the number cases' values
NOISE = RNG.integers(0, 3, N)


def with_missing_first(values, missing=None):
    """The values as objects, the first one missing."""
    cells = pd.Series(values, dtype=object)
    cells[0] = missing
    return cells


START = pd.Timestamp("2020-01-01")
DATES = pd.Series(START + pd.to_timedelta(CODES * 30 + NOISE, unit="h"))


def dates_missing_first(dates):
    return dates.where(dates.index > 0)


# (why, values, positive rows, column at fit, column at predict, parameters). Row 0 may be
# missing at fit but not at predict, so the comparison across dtypes starts at row 1.
CASES = [
    ("objects of bools with a missing cell, then bools", FLAGS, FLAGS,
     with_missing_first(FLAGS), pd.Series(FLAGS), {}),
    ("bools, then objects of bools with a missing cell", FLAGS, FLAGS,
     pd.Series(FLAGS), with_missing_first(FLAGS), {}),
    ("nullable booleans, then bools as text categories", FLAGS, FLAGS,
     pd.Series(FLAGS, dtype="boolean"), pd.Series(FLAGS.astype(str)), {}),
    ("a categorical of floats, then one of ints", CODES, CODES >= 3,
     pd.Series(pd.Categorical(CODES.astype(float))), pd.Series(pd.Categorical(CODES)), {}),
    ("a categorical of ints with a missing cell, then ints", CODES, CODES >= 3,
     pd.Series(pd.Categorical.from_codes(np.where(np.arange(N) > 0, CODES, -1), range(5))),
     pd.Series(CODES), {}),
    ("a categorical of ints, then ints", CODES, CODES >= 3,
     pd.Series(pd.Categorical(CODES)), pd.Series(CODES), {}),
    ("objects of ints with a missing cell, then floats", CODES, CODES >= 3,
     with_missing_first(CODES), pd.Series(CODES.astype(float)), {}),
    ("objects of ints with pd.NA, then nullable ints", CODES, CODES >= 3,
     with_missing_first(CODES, pd.NA), pd.Series(CODES, dtype="Int64"), {}),
    ("floats with a missing cell read as categories, then ints", CODES, np.isin(CODES, [1, 3]),
     pd.Series(CODES.astype(float)).where(lambda s: s.index > 0), pd.Series(CODES),
     {"categorical": ["v"]}),
    ("nullable ints read as categories, then floats", CODES, np.isin(CODES, [1, 3]),
     pd.Series(CODES, dtype="Int64"), pd.Series(CODES.astype(float)), {"categorical": ["v"]}),
    ("floats with -999 for a missing cell, then ints", CODES, np.isin(CODES, [1, 2]),
     pd.Series(np.where(CODES == 0, -999.0, CODES)), pd.Series(np.where(CODES == 0, -999, CODES)),
     {"na_values": ["-999"]}),
    ("datetime64 with a missing cell, then objects of timestamps", CODES, CODES >= 3,
     dates_missing_first(DATES), DATES.astype(object), {}),
    ("datetimes in a time zone, then the same in another", CODES, CODES >= 3,
     DATES.dt.tz_localize("Europe/Paris"), DATES.dt.tz_localize("Europe/Paris").dt.tz_convert(
         "America/New_York"), {}),
    ("objects of dates, then datetime64", CODES, CODES >= 2,
     pd.Series([d.date() for d in DATES + pd.Timedelta(days=1)]).astype(object),
     (DATES + pd.Timedelta(days=1)).dt.normalize(), {}),
    ("timedelta64 with a missing cell, then a categorical of them", CODES, CODES >= 3,
     dates_missing_first(DATES - START), pd.Series(pd.Categorical(DATES - START)), {}),
    ("dates read as categories, then objects of timestamps", CODES, np.isin(CODES, [1, 3]),
     DATES, DATES.astype(object), {"categorical": ["v"]}),
    ("bools as category codes, then bools", FLAGS, FLAGS,
     pd.Series(pd.Categorical(FLAGS)), pd.Series(FLAGS), {}),
]


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_a_value_predicts_alike_in_every_dtype_and_through_csv(tmp_path, case):
    _, _, positive, at_fit, at_predict, parameters = case
    y = np.where(positive, "yes", "no")
    fit_frame = pd.DataFrame({"v": at_fit, "noise": NOISE})
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        model = rulesets.TarvelClassifier(n_jobs=1, positive_class="yes", **parameters).fit(
            fit_frame, y)
        fitted = model.predict(fit_frame)
        other = model.predict(pd.DataFrame({"v": at_predict, "noise": NOISE}))
    assert (fitted[1:] == y[1:]).all(), str(model)
    assert list(other[1:]) == list(fitted[1:])

    csv, saved = tmp_path / "rows.csv", tmp_path / "model.json"
    fit_frame.to_csv(csv, index=False)
    model.save(saved)
    assert list(predicted_by_rulemodel(saved, csv)["prediction"]) == list(fitted)
    assert list(model.predict(pd.read_csv(csv))) == list(fitted)


def test_one_category_per_value_named_by_its_shortest_number():
    # Python's float 12.0 and the texts 12 and 1.2e1 are one category, named 12.
    X = pd.DataFrame({"v": pd.Series([12.0, "12", "1.2e1", "x", "y", "x"] * 10, dtype=object)})
    y = np.tile(["yes", "yes", "yes", "no", "no", "no"], 10)
    model = rulesets.TarvelClassifier(n_jobs=1).fit(X, y)
    features = [f["name"] for f in model._document["encoding"]["features"]]
    assert features == ["v=12", "v=x", "v=y"]
    assert (model.predict(X) == y).all()


@pytest.mark.parametrize("values", [
    np.array([b"y", b"n", b"?"] * 20),  # numpy bytes, as scipy.io.arff gives them
    pd.Series([b"y", b"n", b"?"] * 20, dtype=object),
], ids=["numpy bytes", "objects of bytes"])
def test_bytes_are_utf8_text(values):
    y = np.tile(["yes", "no", "no"], 20)
    model = rulesets.TarvelClassifier(n_jobs=1).fit(pd.DataFrame({"v": values}), y)
    assert model.rules_["text"].tolist() == ["v=y"], "b'?' is missing, and no rule reads b'y'"
    assert model.predict(pd.DataFrame({"v": ["y", "n", "?"]})).tolist() == ["yes", "no", "no"]


def test_bytes_that_are_not_utf8_name_their_column():
    X = pd.DataFrame({"ok": ["a", "b"] * 5, "raw": [b"\xff\xfe", b"a"] * 5})
    with pytest.raises(ValueError, match="Column 'raw' holds bytes that are not UTF-8"):
        rulesets.TarvelClassifier(n_jobs=1).fit(X, [0, 1] * 5)


def test_times_of_day_and_periods_are_refused_with_the_conversion():
    for column in (pd.Series([datetime.time(h) for h in range(10)]),
                   pd.Series(pd.period_range("2020-01", periods=10, freq="M"))):
        with pytest.raises(ValueError, match="Column 'when' holds .* values") as error:
            rulesets.TarvelClassifier(n_jobs=1).fit(pd.DataFrame({"when": column}), [0, 1] * 5)
        assert "pd.to_datetime(X['when'].astype(str))" in str(error.value)
        assert "\n" not in str(error.value)


def test_dates_and_durations_are_cut_between_days_and_printed_as_such():
    X = pd.DataFrame({"signup": START + pd.to_timedelta(CODES * 10, unit="D"),
                      "wait": pd.to_timedelta(CODES * 6, unit="h")})
    y = np.where(CODES >= 3, "late", "early")
    for column, rule in [("signup", "signup>2020-01-26"), ("wait", "wait>14h")]:
        model = rulesets.TarvelClassifier(n_jobs=1, cuts="label").fit(X[[column]], y)
        assert model.rules_["text"].tolist() == [rule]
