"""scipy.sparse input: a sparse matrix learns and predicts exactly as its dense form does,
without being made dense."""

import numpy as np
import pytest
import scipy.sparse as sp
from sklearn.feature_extraction.text import CountVectorizer
from sklearn.pipeline import make_pipeline

from rulesets import TarvelClassifier, VemmetClassifier


def _table():
    """0/1 columns, counts, signed numbers with a NaN (missing) and an explicit zero, the
    kinds of column a sparse matrix may hold; and labels that need several of them."""
    rng = np.random.default_rng(1)
    n = 2000
    dense = np.where(rng.random((n, 5)) < 0.2, 1.0, 0.0)
    dense[:, 3] *= rng.integers(1, 9, size=n)
    dense[:, 4] *= rng.normal(size=n)
    dense[7, 4] = np.nan
    y = ((dense[:, 0] > 0) & (dense[:, 3] > 3)) | (dense[:, 4] < -0.5)
    rows, columns = np.nonzero(dense)
    # One zero stored, not implicit: a sparse matrix may hold such cells.
    X = sp.coo_matrix((np.append(dense[rows, columns], 0.0),
                       (np.append(rows, 11), np.append(columns, 2))), shape=dense.shape)
    assert dense[11, 2] == 0
    return X.tocsr(), y


CASES = [
    # estimator, parameters, format, dtype
    (TarvelClassifier, {}, "csr", np.float64),
    (TarvelClassifier, {"cuts": "label"}, "csc", np.float32),
    (VemmetClassifier, {"negate": True}, "coo", np.float64),
    (VemmetClassifier, {"cv": 3, "bins": 4}, "csr", np.float64),
]


@pytest.mark.parametrize("cls, parameters, form, dtype", CASES)
def test_sparse_input_learns_and_predicts_as_its_dense_form(cls, parameters, form, dtype):
    X, y = _table()
    X = X.asformat(form).astype(dtype)
    dense = X.toarray()
    from_sparse = cls(max_rules=3, random_state=0, **parameters).fit(X, y)
    from_dense = cls(max_rules=3, random_state=0, **parameters).fit(dense, y)
    assert str(from_sparse) == str(from_dense)
    assert from_sparse.rules_.equals(from_dense.rules_)
    np.testing.assert_array_equal(from_sparse.predict(X), from_dense.predict(dense))
    np.testing.assert_array_equal(from_sparse.predict_proba(X), from_dense.predict_proba(dense))
    assert from_sparse.explain(X).equals(from_dense.explain(dense))


def test_a_dense_model_applies_to_sparse_rows():
    X, y = _table()
    model = TarvelClassifier(max_rules=3, random_state=0).fit(X.toarray(), y)
    np.testing.assert_array_equal(model.predict(X), model.predict(X.toarray()))


def test_bag_of_words_pipeline():
    texts = ["free money now", "meeting at noon", "win free money", "lunch at noon",
             "free prize now", "project meeting notes"] * 5
    spam = np.array([1, 0, 1, 0, 1, 0] * 5)
    pipeline = make_pipeline(CountVectorizer(), TarvelClassifier(max_rules=2)).fit(texts, spam)
    np.testing.assert_array_equal(pipeline.predict(["free money", "noon meeting"]), [1, 0])


@pytest.mark.parametrize("X, message", [
    (sp.csr_matrix(np.array([[1.0, np.inf]] * 4)), "infinity"),
    (sp.csr_matrix(np.array([[1 + 1j, 0]] * 4)), "must be numbers"),
])
def test_bad_sparse_values(X, message):
    with pytest.raises(ValueError, match=message):
        TarvelClassifier().fit(X, [0, 1, 0, 1])
