"""Tables as the native module takes them: a list of column names and a list of columns.

A column is a float64 array (NaN: a missing cell), for numbers and booleans, a pair (int32
codes, category texts) with code -1 for a missing cell, for everything else (texts, mixed
objects), each category its ``str``, or a sparse column (below). The library then reads such
columns as it reads the cells of a CSV table: the same binarising, the same missing values,
the same guess of numeric and identifier columns.

A value reaches the library in one form whatever the dtype that holds it, so that a model
fitted on one frame applies alike to the same values in other dtypes, to the frame saved as
CSV (``rulemodel``) and to that CSV read back by ``pandas.read_csv``:

- booleans (bool, nullable boolean, or objects that are all bools besides missing cells) are
  the numbers 1 and 0;
- numbers (any int or float dtype, nullable ones, objects that are all numbers, and
  categoricals whose categories are numbers or bools) are float64;
- bytes (as ``scipy.io.arff`` gives nominal values) are decoded as UTF-8 text, so that
  ``b'?'`` is a missing cell; a value that is not UTF-8 is an error naming the column;
- dates and times (datetime64, with or without a time zone, or objects that are dates) are
  days since 1970-01-01 (UTC where the column has a time zone), and durations (timedelta64)
  are days, handed over with their scale, so that the cut points of a rule read as dates
  (``signup>2020-03-15``) or durations (``wait>2d12h``) and ``rulemodel`` reads the dates
  of the frame's CSV alike; times of day and periods are refused with a line that says how
  to convert them (read as text, each would be a category of its own).
- a column of a scipy.sparse matrix stays sparse: a triple (row count, int64 rows of its
  stored values, float64 values), every other row 0, so that a bag of words is never made
  dense.
"""

import warnings

import numpy as np
import pandas as pd
import scipy.sparse

# What pandas.api.types.infer_dtype says of a column of objects, by how it is handed over.
_BOOL_KINDS = {"boolean"}
_NUMBER_KINDS = {"integer", "floating", "mixed-integer-float", "decimal"}
_DATE_KINDS = {"datetime64", "datetime", "date", "timedelta64", "timedelta"}
_TIME_KINDS = {"time", "period"}


def _text(value, name):
    """A category's text: bytes decoded as UTF-8, anything else its str."""
    if isinstance(value, (bytes, bytearray)):
        try:
            return bytes(value).decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(f"Column {name!r} holds bytes that are not UTF-8 text: "
                             f"{bytes(value)[:40]!r}.") from None
    return str(value)


def _coded(values, name):
    """The (codes, categories) pair of a sequence of arbitrary values."""
    codes, uniques = pd.factorize(pd.Series(values, dtype=object), use_na_sentinel=True)
    return np.ascontiguousarray(codes, dtype=np.int32), [_text(u, name) for u in uniques]


def _numbers(series):
    """The float64 array of a series of numbers or bools, NaN where a cell is missing."""
    if pd.api.types.is_object_dtype(series.dtype):
        # None and pd.NA among objects, which float64 takes only as NaN.
        cells = series.to_numpy(dtype=object, copy=True)
        cells[pd.isna(cells)] = np.nan
        numbers = np.ascontiguousarray(cells, dtype=np.float64)
    else:
        numbers = np.ascontiguousarray(series.to_numpy(dtype=np.float64, na_value=np.nan))
    if np.isinf(numbers).any():
        raise ValueError("Input X contains infinity; a number column may hold NaN for a "
                         "missing cell, but no infinite value.")
    return numbers


_NANOSECONDS_PER_DAY = 86_400_000_000_000


def _days(series, scale):
    """The (float64 days, scale) pair of a datetime64 or timedelta64 series: dates as days
    since 1970-01-01 (UTC for a time zone), durations as days; NaT is NaN."""
    if isinstance(series.dtype, pd.DatetimeTZDtype):
        series = series.dt.tz_convert("UTC").dt.tz_localize(None)
    unit = "datetime64[ns]" if scale == "date" else "timedelta64[ns]"
    ticks = series.to_numpy(dtype=unit).view(np.int64)
    # Whole days apart from the rest, so that a date at midnight is an exact day count.
    whole = np.floor_divide(ticks, _NANOSECONDS_PER_DAY)
    days = whole + (ticks - whole * _NANOSECONDS_PER_DAY) / _NANOSECONDS_PER_DAY
    days[series.isna().to_numpy()] = np.nan
    return np.ascontiguousarray(days, dtype=np.float64), scale


def _refuse_times(name, dtype):
    """The error for a column of times of day or periods, with the line that converts it."""
    raise ValueError(f"Column {name!r} holds {dtype} values, which the rules would read as one "
                     f"category per value; convert them first, e.g. to dates with "
                     f"pd.to_datetime(X[{name!r}].astype(str)) or to numbers.")


def _as_dates(series, kind, name):
    """A series of date, datetime or timedelta objects as datetime64 or timedelta64."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # mixed time zones and the like: refused below
            converted = (pd.to_timedelta(series) if kind.startswith("timedelta")
                         else pd.to_datetime(series))
    except (TypeError, ValueError):
        _refuse_times(name, kind)
    if not (pd.api.types.is_datetime64_any_dtype(converted.dtype)
            or pd.api.types.is_timedelta64_dtype(converted.dtype)):
        _refuse_times(name, kind)
    return converted


def column_of(values, name="x"):
    """One column (a pandas Series or a 1-d numpy array) as the module takes it; name names
    it in errors."""
    series = values if isinstance(values, pd.Series) else pd.Series(values, copy=False)
    dtype = series.dtype
    if pd.api.types.is_datetime64_any_dtype(dtype):
        return _days(series, "date")
    if pd.api.types.is_timedelta64_dtype(dtype):
        return _days(series, "duration")
    if isinstance(dtype, pd.PeriodDtype):
        _refuse_times(name, dtype)
    if isinstance(dtype, pd.CategoricalDtype):
        if pd.api.types.infer_dtype(dtype.categories, skipna=True) == "string":
            codes = np.ascontiguousarray(series.cat.codes, dtype=np.int32)
            return codes, [str(c) for c in dtype.categories]
        # Numbers, bools, bytes or dates as categories: read as those values are (through
        # objects but for dates, as ints with a missing cell have no dtype of their own).
        categories = dtype.categories.dtype
        dated = (pd.api.types.is_datetime64_any_dtype(categories)
                 or pd.api.types.is_timedelta64_dtype(categories))
        return column_of(series.astype(categories if dated else object), name)
    if pd.api.types.is_bool_dtype(dtype) and not pd.api.types.is_object_dtype(dtype):
        return _numbers(series)
    if pd.api.types.is_numeric_dtype(dtype):
        if pd.api.types.is_complex_dtype(dtype):
            raise ValueError("Complex data not supported")
        return _numbers(series)
    if pd.api.types.is_object_dtype(dtype):
        kind = pd.api.types.infer_dtype(series, skipna=True)
        if kind in _BOOL_KINDS or kind in _NUMBER_KINDS:
            return _numbers(series)
        if kind in _DATE_KINDS:
            return column_of(_as_dates(series, kind, name), name)
        if kind in _TIME_KINDS:
            _refuse_times(name, kind)
    return _coded(series, name)


def table_of(X):
    """The column names, the columns and the row count of X: a DataFrame (names are its
    column labels as text) or a 2-d array-like (names x0, x1, ...). A table without rows or
    columns is an error."""
    if isinstance(X, pd.DataFrame):
        names = [str(c) for c in X.columns]
        columns = [column_of(X.iloc[:, j], name) for j, name in enumerate(names)]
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
    return names, [column_of(array[:, j], name) for j, name in enumerate(names)], n_rows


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
        columns.append((n_rows, rows, _numbers(pd.Series(by_column.data[start:end]))))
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
