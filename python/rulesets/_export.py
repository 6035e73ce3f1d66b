"""The rules as data (conditions) and as code (SQL, pandas, Python) for the estimators; the
conditions and the exported text are the native module's, the same as ``rulemodel export``
writes."""

import numbers

import numpy as np
import pandas as pd

_FORMATS = ("sql", "pandas", "python", "json")


def with_conditions(rules, model):
    """rules_ with each rule's conditions, as (column, operator, value) tuples, and its text
    with names and values quoted where they would otherwise read ambiguously."""
    conditions = model.conditions()
    rules = rules.copy()
    rules["conditions"] = pd.Series([list(c) for c, _ in conditions], index=rules.index,
                                    dtype=object)
    rules["quoted_text"] = pd.Series([text for _, text in conditions], index=rules.index,
                                     dtype=object)
    return rules


def conditions_table(rules):
    """One row per condition of every rule: rule, position in the rule, column, operator,
    value."""
    rows = [{"rule": rule, "condition": k, "column": column, "operator": operator,
             "value": value}
            for rule, conditions in zip(rules["rule"], rules["conditions"])
            for k, (column, operator, value) in enumerate(conditions)]
    columns = ["rule", "condition", "column", "operator", "value"]
    return pd.DataFrame(rows, columns=columns).astype({"rule": np.int64, "condition": np.int64})


def _literal(label):
    """A class as the exports write it: (text, whether a number literal)."""
    if isinstance(label, (bool, np.bool_)):
        return str(bool(label)), True
    if isinstance(label, numbers.Integral):
        return str(int(label)), True
    if isinstance(label, numbers.Real):
        return repr(float(label)), True
    return str(label), False


def export(model, form, labels, table="data", dialect="sqlite", function="predict",
           pandas_class=None):
    """The model in one of the export forms, predicting labels (the positive and the
    negative class of a binary model, every class in the model's order otherwise); the
    pandas form holds on the rows of pandas_class (None: the positive class)."""
    if form not in _FORMATS:
        raise ValueError(f"unknown export format {form!r} (one of {', '.join(_FORMATS)})")
    pandas = "" if pandas_class is None else _literal(pandas_class)[0]
    return model.export(form, table, dialect, function, [_literal(c) for c in labels], pandas)
