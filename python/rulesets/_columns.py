"""Tables as the native module takes them: a list of column names and a list of columns.

A column is either a float64 array (NaN: a missing cell), for numbers and booleans, or a
pair (int32 codes, category texts) with code -1 for a missing cell, for everything else
(texts, pandas categoricals, mixed objects), each category its ``str``. A column of a
scipy.sparse matrix stays sparse: a triple (row count, int64 rows of its stored values,
float64 values), every other row 0, so that a bag of words is never made dense. The library then
reads such columns as it reads the cells of a CSV table: the same binarising, the same
missing values, the same guess of numeric and identifier columns.
"""

import numpy as np
import pandas as pd
import scipy.sparse


def _coded(values):
    """The (codes, categories) pair of a sequence of arbitrary values."""
    codes, uniques = pd.factorize(pd.Series(values, dtype=object), use_na_sentinel=True)
    return np.ascontiguousarray(codes, dtype=np.int32), [str(u) for u in uniques]


def _numbers(values):
    numbers = np.ascontiguousarray(values, dtype=np.float64)
    if np.isinf(numbers).any():
        raise ValueError("Input X contains infinity; a number column may hold NaN for a "
                         "missing cell, but no infinite value.")
    return numbers


def column_of(values):
    """One column (a pandas Series or a 1-d numpy array) as the module takes it."""
    dtype = values.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        codes = np.ascontiguousarray(values.cat.codes, dtype=np.int32)
        return codes, [str(c) for c in values.cat.categories]
    if pd.api.types.is_bool_dtype(dtype) and not pd.api.types.is_object_dtype(dtype):
        if isinstance(values, pd.Series):
            return _numbers(values.to_numpy(dtype=np.float64, na_value=np.nan))
        return _numbers(values)
    if pd.api.types.is_numeric_dtype(dtype):
        if pd.api.types.is_complex_dtype(dtype):
            raise ValueError("Complex data not supported")
        if isinstance(values, pd.Series):
            return _numbers(values.to_numpy(dtype=np.float64, na_value=np.nan))
        return _numbers(values)
    return _coded(values)


def table_of(X):
    """The column names, the columns and the row count of X: a DataFrame (names are its
    column labels as text) or a 2-d array-like (names x0, x1, ...). A table without rows or
    columns is an error."""
    if isinstance(X, pd.DataFrame):
        names = [str(c) for c in X.columns]
        columns = [column_of(X.iloc[:, j]) for j in range(X.shape[1])]
        return names, columns, _rows_of(X.shape)
    if scipy.sparse.issparse(X):
        return _sparse_table(X)
    array = np.asarray(X)
    if array.ndim != 2:
        raise ValueError(f"Expected 2D array, got {array.ndim}D array instead. Reshape your "
                         "data either using array.reshape(-1, 1) if your data has a single "
                         "feature or array.reshape(1, -1) if it contains a single sample.")
    if np.iscomplexobj(array):
        raise ValueError("Complex data not supported")
    n_rows = _rows_of(array.shape)
    names = [f"x{j}" for j in range(array.shape[1])]
    return names, [column_of(array[:, j]) for j in range(array.shape[1])], n_rows


def _sparse_table(X):
    """table_of for a scipy.sparse matrix or array: its columns as sparse columns."""
    n_rows = _rows_of(X.shape)
    if X.dtype.kind not in "biuf":
        raise ValueError(f"A sparse matrix of {X.dtype} was passed; its values must be numbers "
                         "or booleans.")
    by_column = X.tocsc(copy=True)
    by_column.sum_duplicates()  # also sorts each column's rows
    columns = []
    for j in range(X.shape[1]):
        start, end = by_column.indptr[j], by_column.indptr[j + 1]
        rows = np.ascontiguousarray(by_column.indices[start:end], dtype=np.int64)
        columns.append((n_rows, rows, _numbers(by_column.data[start:end])))
    return [f"x{j}" for j in range(X.shape[1])], columns, n_rows


def _rows_of(shape):
    if shape[0] == 0:
        raise ValueError(f"Found array with 0 sample(s) (shape={shape}) while a minimum of 1 "
                         "is required.")
    if shape[1] == 0:
        raise ValueError(f"Found array with 0 feature(s) (shape={shape}) while a minimum of 1 "
                         "is required.")
    return shape[0]


def unique_name(name, taken):
    """name, or name with the first suffix _1, _2, ... that is not taken."""
    candidate, n = name, 0
    while candidate in taken:
        n += 1
        candidate = f"{name}_{n}"
    return candidate
