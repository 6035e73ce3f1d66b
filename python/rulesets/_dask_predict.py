"""Applying a fitted classifier to a Dask DataFrame, partition by partition.

A model applies to each row alone, so each partition is scored where it lies by the same
pandas path as a DataFrame in memory, and the results stay Dask collections: ``predict``
and ``explain`` a Dask Series or DataFrame indexed as X, ``predict_proba`` and
``decision_function`` a Dask Array (its chunks one per partition, of lengths Dask learns
when it computes them). Nothing is computed until the caller asks. The classifier travels
to the workers pickled, as its model file's text.

Dask is imported by the caller's collections only: this module needs no import of its own.
"""

import functools

import numpy as np
import pandas as pd


def _empty_like(meta, index):
    """The result of a partition without rows: the meta with that partition's index."""
    if isinstance(meta, np.ndarray):
        return meta
    return meta.reindex(index[:0])


def _block(method, meta, estimator, part, **kwargs):
    """method of estimator on one partition (a pandas DataFrame); the library refuses a
    table without rows, which a partition may be."""
    if len(part) == 0:
        return _empty_like(meta, part.index)
    result = getattr(estimator, method)(part, **kwargs)
    if isinstance(meta, pd.Series):
        return pd.Series(result, index=part.index, name=meta.name, dtype=meta.dtype)
    return result


def _blockwise(estimator, X, method, meta, **kwargs):
    # Bound beforehand: map_partitions would align a pandas argument with X's partitions.
    return X.map_partitions(functools.partial(_block, method, meta, estimator, **kwargs),
                            meta=meta)


def _classes_meta(estimator, name=None):
    return pd.Series(np.empty(0, dtype=estimator.classes_.dtype), name=name)


def predict(estimator, X):
    """The class of every row of the Dask DataFrame X: a Dask Series indexed as X."""
    return _blockwise(estimator, X, "predict", _classes_meta(estimator))


def predict_proba(estimator, X):
    """The probabilities of every row, a column per class of classes_: a Dask Array."""
    return _blockwise(estimator, X, "predict_proba",
                      np.empty((0, len(estimator.classes_)), dtype=np.float64))


def decision_function(estimator, X):
    """The decision function of every row: a Dask Array (1-d for two classes)."""
    n_classes = len(estimator.classes_)
    shape = (0,) if estimator._positive_index is not None else (0, n_classes)
    return _blockwise(estimator, X, "decision_function", np.empty(shape, dtype=np.float64))


def explain(estimator, X, closest=False):
    """explain's Series (or, with closest, DataFrame) of every row of X, as Dask ones."""
    if not closest:
        meta = pd.Series(np.empty(0, dtype=object), name="rules", dtype=object)
    else:
        meta = _closest_meta(estimator)
    return _blockwise(estimator, X, "explain", meta, closest=bool(closest))


def _closest_meta(estimator):
    """The columns of explain's DataFrame, without rows, in its order: a model of several
    classes adds the decision's columns around the rules'."""
    several = estimator._positive_index is None
    columns = {}
    if several:
        columns = {"prediction": _classes_meta(estimator),
                   "rule": pd.Series(dtype=np.int64),
                   "also": pd.Series(dtype=object)}
    columns.update({"rules": pd.Series(dtype=object),
                    "closest": pd.Series(dtype=np.int64),
                    "failed": pd.Series(dtype=np.int64),
                    "explanation": pd.Series(dtype=object)})
    if several:
        columns["closest_class"] = pd.Series(dtype=object)
    return pd.DataFrame(columns)
