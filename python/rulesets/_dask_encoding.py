"""The encoding of a Dask DataFrame, learnt in one round trip without bringing its rows over.

Each partition summarises its columns: for every column, its distinct values in the order
of their first row (raw, as pandas holds them), how many rows hold each and, when the cuts
come from the labels, the rows of each (value, class, weight), the class by its index as
the library numbers a binary label's (the positive class 0, the other 1). Tasks on the
workers merge the partitions' summaries, consecutive ones in order, a few at a time, until
one is left, which is all the driver receives; it reads the distinct values as the
one-machine fit reads a whole column (``_columns.column_of``, so that the kind of an object
column is guessed from all its values, not partition by partition), and hands the summaries
to the library's binariser (``_core.encoding_of_summaries``), which learns the kinds, cut
points, categories and features from them with the code that binarises a whole table. The
encoding is therefore the one a fit on the whole table would make.

Why it is exact for any partitioning: distinct values and row counts are integers, merged
by key; weights are not summed here at all. A partition counts the rows of each distinct
weight (a float32, as the library stores record weights), and the library sums weight
times count in ascending weight order, the same whatever split the counts came from. The
order of first appearance, which names a category after its first spelling, is the table's
order once partitions are merged in order.

What it costs: the summary of a column grows with its distinct values (and, with the cuts
from the labels, with its distinct weights per value), not with its rows or partitions; a
column of continuous floats, or weights of many values, sends about one entry a row.
"""

import warnings

import numpy as np
import pandas as pd

from . import _core
from ._columns import column_of

# The settings the encoding reads, by the fields the native fit takes them as.
_LIST_FIELDS = ("missing", "numeric", "categorical", "ignore")


def _float32_weights(weights):
    """The rows' weights as the library keeps them (float32), refused as it refuses them."""
    if not np.isfinite(weights).all() or (weights < 0).any():
        raise ValueError("sample_weight must be finite and not negative.")
    return weights.astype(np.float32)


# Up to this many (cell, class, weight) keys, a partition counts them in one array.
_MAX_DENSE_KEYS = 1 << 22


# The classes of a binary label, by index: the positive class and the other.
_NUM_CLASSES = 2


def _weight_entries(cells, num_cells, classes, weights):
    """The (cell, class, weight, rows) arrays of one column's rows: the rows of each
    distinct (cell, class, weight), counted."""
    weight_codes, distinct_weights = pd.factorize(weights, sort=True)
    num_keys = num_cells * _NUM_CLASSES * len(distinct_weights)
    if num_keys <= _MAX_DENSE_KEYS:
        # Few distinct weights (none given, or class weights): one count over the keys.
        keys = (cells * _NUM_CLASSES + classes) * len(distinct_weights) + weight_codes
        counts = np.bincount(keys, minlength=num_keys)
        held = np.flatnonzero(counts)
        weight_code = held % len(distinct_weights)
        cell_class = held // len(distinct_weights)
        return (cell_class // _NUM_CLASSES, (cell_class % _NUM_CLASSES).astype(np.int32),
                np.asarray(distinct_weights, dtype=np.float32)[weight_code],
                counts[held].astype(np.int64))
    return _counted(cells, classes, weights, np.ones(len(cells), dtype=np.int64))


def _partition_summary(X, y, sample_weight, positive, class_weights, columns, with_weights):
    """The summary of one partition: per column (distinct raw values, row counts, weight
    entries or None), the distinct labels with their row counts, and the row count."""
    labels, label_cells = pd.factorize(y.to_numpy(), use_na_sentinel=False)
    label_texts = [str(label) for label in label_cells]
    # The positive class is 0 and every other label 1, as the library numbers them.
    class_of_label = np.array([int(t.strip() != positive.strip()) for t in label_texts],
                              dtype=np.int32)
    classes = class_of_label[labels]
    weights = None
    if with_weights:
        weights = np.ones(len(y)) if sample_weight is None else np.asarray(
            sample_weight, dtype=np.float64)
        if class_weights is not None:
            of_label = np.array([class_weights[t] for t in label_texts], dtype=np.float64)
            weights = weights * of_label[labels]
        weights = _float32_weights(weights)
    summaries = []
    for name in columns:
        column = X[name]
        cells, distinct = _factorized(column)
        rows = np.bincount(cells, minlength=len(distinct)).astype(np.int64)
        entries = None if weights is None else _weight_entries(cells, len(distinct), classes,
                                                               weights)
        summaries.append((pd.Series(distinct, dtype=column.dtype), rows, entries))
    label_rows = np.bincount(labels, minlength=len(label_texts)).astype(np.int64)
    return summaries, list(zip(label_texts, label_rows.tolist())), len(y)


def _library_cells(values, name):
    """The distinct values of a column as the library takes them: (scale, cells), scale None
    for a text column (cells an object array of texts) or the number scale (cells float64)."""
    column = column_of(values.reset_index(drop=True), name)
    if isinstance(column, tuple) and isinstance(column[1], str):
        numbers, scale = column
    elif isinstance(column, tuple):
        codes, categories = column
        texts = np.array(list(categories) + [""], dtype=object)
        return None, texts[codes]  # code -1, a missing cell, is the empty text
    else:
        numbers, scale = column, "number"
    return scale, numbers + 0.0  # -0 as 0, one value


def _factorized(values):
    """pd.factorize of a column's values, objects kept as objects (not an Index that guesses
    their dtype), missing values one value among the others."""
    raw = values.to_numpy() if values.dtype == object else values
    return pd.factorize(raw, use_na_sentinel=False)


def _summed(cells, rows, num_cells):
    """The rows of each cell, from the rows of cells that may repeat."""
    # Counts below 2**53 add exactly as floats.
    return np.bincount(cells, weights=rows, minlength=num_cells).astype(np.int64)


def _counted(cell, label, weight, rows):
    """Weight entries with each (cell, class, weight) once, its rows added up."""
    frame = pd.DataFrame({"cell": cell, "label": label, "weight": weight, "rows": rows})
    summed = frame.groupby(["cell", "label", "weight"], sort=False)["rows"].sum()
    return (summed.index.get_level_values(0).to_numpy(np.int64),
            summed.index.get_level_values(1).to_numpy(np.int32),
            summed.index.get_level_values(2).to_numpy(np.float32),
            summed.to_numpy(np.int64))


def _merged_column_parts(parts):
    """The summaries of one column over consecutive parts of the table, in order, as one:
    values pandas holds as one are one value, at the place of its first row."""
    values = pd.concat([distinct for distinct, _, _ in parts], ignore_index=True)
    global_of_raw, raw = _factorized(values)
    rows = _summed(global_of_raw, np.concatenate([r for _, r, _ in parts]), len(raw))
    entries = [] if parts[0][2] is not None else None
    start = 0
    for distinct, _, part_entries in parts:
        cell_of_part = global_of_raw[start:start + len(distinct)]
        start += len(distinct)
        if entries is not None:
            cell, label, weight, count = part_entries
            entries.append((cell_of_part[cell], label, weight, count))
    if entries is not None:
        entries = _counted(*(np.concatenate([e[i] for e in entries]) for i in range(4)))
    return pd.Series(raw, dtype=values.dtype), rows, entries


def _merged_summaries(*parts):
    """The summaries of consecutive partitions, in order, as the summary of their rows
    together: merged where they lie, so that the driver receives one summary, whose size is
    the distinct values' whatever the number of partitions."""
    columns = [_merged_column_parts([p[0][j] for p in parts]) for j in range(len(parts[0][0]))]
    labels = {}
    for _, part_labels, _ in parts:
        for text, count in part_labels:
            labels[text] = labels.get(text, 0) + count
    return columns, list(labels.items()), sum(n for _, _, n in parts)


def _library_column(name, summary):
    """One column's summary as _core.encoding_of_summaries takes it, (name, scale, cells,
    rows, weights): cells the library reads as one (1 and "1" of an object column, one text)
    are one, named by the first."""
    distinct, raw_rows, raw_entries = summary
    scale, cells = _library_cells(distinct, name)
    # Codes in the order of first appearance, NaN one value: cells of one number or text.
    cell_of_raw, _ = pd.factorize(cells, use_na_sentinel=False)
    num_cells = int(cell_of_raw.max()) + 1 if len(cell_of_raw) else 0
    first = np.unique(cell_of_raw, return_index=True)[1]
    merged_cells = (list(cells[first]) if scale is None
                    else np.ascontiguousarray(cells[first], dtype=np.float64))
    rows = _summed(cell_of_raw, raw_rows, num_cells)
    entries = None
    if raw_entries is not None:
        cell, label, weight, count = raw_entries
        entries = (cell_of_raw[cell], label, weight, count)
    return name, scale, merged_cells, rows, entries


# How many summaries a task merges: a tree of merges brings the partitions' summaries to one.
_MERGE_FAN_IN = 8


def fit_encoding(client, X, y, sample_weight, settings, notes=None) -> str:
    """The encoding a fit of the whole table X, y would learn, as the JSON text of a model
    file's ``"encoding"`` object, from one round trip over the partitions.

    Parameters
    ----------
    client : distributed.Client or None
        Where the partitions are summarised; None computes with Dask's current scheduler.
    X : dask.dataframe.DataFrame
        The rows' columns.
    y : dask.dataframe.Series
        Their classes, partitioned as X.
    sample_weight : dask.dataframe.Series or None
        The rows' weights, partitioned as X.
    settings : dict
        The native fit's settings (``label``, ``positive``, ``weight_column``, ``bins``,
        ``cuts``, ``missing``, ``numeric``, ``categorical``, ``ignore``, ``negate``), and
        optionally ``class_weights``: each class's text to the weight its rows take, times
        sample_weight, as ``class_weight`` gives them.
    notes : list, optional
        Receives the binariser's notes (a column left out, cells that count as missing);
        without it they are UserWarnings.

    Returns
    -------
    str
        The encoding's JSON text, as ``model::EncodingJson`` writes it.
    """
    import dask

    positive = settings.get("positive") or ""
    if not positive:
        raise ValueError("the encoding of a Dask DataFrame learns one positive class: "
                         "settings must name it (positive).")
    cuts = settings.get("cuts") or "ranked"
    bins = int(settings.get("bins", 10))
    class_weights = settings.get("class_weights")
    weight_name = settings.get("weight_column") or ""
    with_weights = cuts in ("label", "ranked")
    ignored = set(settings.get("ignore") or [])
    columns = [str(c) for c in X.columns]
    summarised = [c for c in columns if c not in ignored]
    X = X.rename(columns=dict(zip(X.columns, columns)))
    partitions = X.to_delayed()
    labels = y.to_delayed()
    weights = (sample_weight.to_delayed() if sample_weight is not None
               else [None] * len(partitions))
    if len(labels) != len(partitions) or len(weights) != len(partitions):
        raise ValueError("X, y and sample_weight must have the same partitions.")
    summary = dask.delayed(_partition_summary, pure=True)
    merge = dask.delayed(_merged_summaries, pure=True)
    tasks = [summary(x, part_y, w, positive, class_weights, summarised, with_weights)
             for x, part_y, w in zip(partitions, labels, weights)]
    while len(tasks) > 1:
        tasks = [merge(*tasks[i:i + _MERGE_FAN_IN]) for i in range(0, len(tasks), _MERGE_FAN_IN)]
    whole = (client.compute(tasks[0], sync=True) if client is not None
             else dask.compute(tasks[0])[0])
    column_summaries, label_rows, num_rows = whole
    if num_rows == 0:
        raise ValueError("Found array with 0 sample(s) while a minimum of 1 is required.")
    negatives = [t for t, _ in label_rows if t.strip() != positive.strip()]
    by_name = {name: _library_column(name, summary)
               for name, summary in zip(summarised, column_summaries)}
    # An ignored column is named, so that the library checks the names ignored, but not read.
    nothing = (None, [], np.zeros(0, dtype=np.int64), None)
    merged = [by_name.get(name, (name,) + nothing) for name in columns]
    text, found = _core.encoding_of_summaries(
        label=settings["label"], positive=positive,
        negative=negatives[0] if len(negatives) == 1 else None, weight=weight_name,
        bins=bins, negate=bool(settings.get("negate", False)), cuts=cuts,
        **{field: list(settings.get(field) or []) for field in _LIST_FIELDS},
        columns=merged)
    if notes is not None:
        notes.extend(found)
    else:
        for note in found:
            warnings.warn(note.removeprefix("Warning: "), UserWarning, stacklevel=2)
    return text
