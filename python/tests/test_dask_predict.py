"""Applying a fitted classifier to a Dask DataFrame: block-wise, lazy, and row for row what
the same rows give as a pandas frame."""

import numpy as np
import pandas as pd
import pytest

dd = pytest.importorskip("dask.dataframe")
dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")

import rulesets

from conftest import loans


@pytest.fixture(autouse=True)
def in_process():
    with dask.config.set(scheduler="sync"):
        yield


@pytest.fixture(scope="module")
def fitted():
    table = loans(300)
    X, y = table.drop(columns="decision"), table["decision"]
    # An index that is not 0..n-1, which the results must keep.
    X.index = X.index * 3 + 7
    return rulesets.TarvelClassifier(max_rules=3, time_limit=1).fit(X, y.to_numpy()), X


@pytest.fixture(scope="module")
def three_classes():
    table = loans(300)
    X = table.drop(columns="decision")
    y = np.where(table["decision"] == "yes", "yes",
                 np.where(table["age"] > 45, "old", "young"))
    return rulesets.TarvelClassifier(max_rules=3, time_limit=1).fit(X, y), X


@pytest.mark.parametrize("npartitions", [1, 2, 5])
@pytest.mark.parametrize("model", ["fitted", "three_classes"])
def test_every_method_gives_the_pandas_results_row_for_row(model, npartitions, request):
    clf, X = request.getfixturevalue(model)
    ddf = dd.from_pandas(X, npartitions=npartitions, sort=False)
    predicted = clf.predict(ddf)
    assert isinstance(predicted, dd.Series)
    pd.testing.assert_series_equal(predicted.compute(), pd.Series(clf.predict(X), index=X.index))
    for method in ("predict_proba", "decision_function"):
        lazy = getattr(clf, method)(ddf)
        assert isinstance(lazy, da.Array)
        np.testing.assert_array_equal(lazy.compute(), getattr(clf, method)(X))
    explained = clf.explain(ddf)
    assert isinstance(explained, dd.Series)
    pd.testing.assert_series_equal(explained.compute(), clf.explain(X))
    closest = clf.explain(ddf, closest=True)
    assert isinstance(closest, dd.DataFrame)
    pd.testing.assert_frame_equal(closest.compute(), clf.explain(X, closest=True))


def test_a_partition_without_rows_gives_no_rows(fitted):
    clf, X = fitted
    ddf = dd.from_pandas(X, npartitions=5, sort=False)
    # Partitions of 60 rows: the middle one keeps none.
    def ends(frame):
        return frame[(frame.index < X.index[100]) | (frame.index > X.index[230])]

    young = ddf.map_partitions(ends)
    assert young.map_partitions(len).compute().tolist() == [60, 40, 0, 9, 60]
    kept = ends(X)
    pd.testing.assert_series_equal(clf.predict(young).compute(),
                                   pd.Series(clf.predict(kept), index=kept.index))
    np.testing.assert_array_equal(clf.predict_proba(young).compute(), clf.predict_proba(kept))
    pd.testing.assert_frame_equal(clf.explain(young, closest=True).compute(),
                                  clf.explain(kept, closest=True))


def test_the_collections_are_lazy_and_typed_as_computed(fitted):
    clf, X = fitted
    ddf = dd.from_pandas(X, npartitions=3, sort=False)
    predicted = clf.predict(ddf)
    assert predicted.dtype == clf.classes_.dtype
    assert clf.predict_proba(ddf).shape[1] == 2
    closest = clf.explain(ddf, closest=True)
    assert list(closest.columns) == ["rules", "closest", "failed", "explanation"]
    assert dict(closest.dtypes) == dict(clf.explain(X, closest=True).dtypes)


def test_a_missing_column_fails_when_computed_as_for_pandas(fitted):
    clf, X = fitted
    ddf = dd.from_pandas(X.drop(columns="income"), npartitions=2, sort=False)
    with pytest.raises(ValueError, match="features"):
        clf.predict(ddf).compute()


def test_an_unfitted_classifier_fails_at_once():
    from sklearn.exceptions import NotFittedError

    ddf = dd.from_pandas(loans(20), npartitions=2)
    for method in ("predict", "predict_proba", "decision_function", "explain"):
        with pytest.raises(NotFittedError):
            getattr(rulesets.TarvelClassifier(), method)(ddf)
