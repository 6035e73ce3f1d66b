"""The two rule-set learners as scikit-learn classifiers.

The learning, the binarising of raw columns and the model file are the library's, the same
as the command-line programs use: a DataFrame learns the rules that its table saved as CSV
learns with ``tarvel -bins 5`` (or ``vemmet``). This module only turns Python values into
columns and settings, and the model back into Python values.

What the programs log as a warning (a column left out, cells that count as missing, a
cross-validation that chose nothing or a model without rules) is a ``UserWarning`` here, in
the parameters' words; a parameter or a table the library refuses is a ``ValueError`` that
names it. Errors about a row name it by its position, counted from 0 (as ``iloc`` counts),
not by its index label.
"""

import inspect
import json
import numbers
import os
import re
import secrets
import warnings

import numpy as np
import pandas as pd
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.utils import check_random_state
from sklearn.utils.class_weight import compute_class_weight
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted, column_or_1d

from . import _core
from ._columns import table_of, unique_name

# The learner's parameters: Python name -> (field of the settings, option of the programs).
# Those of _RECORDED_WHEN_SET default to None, the program's default; a model file records
# them only when they are set (not None), even to the default's value, as the programs record
# their options only when given, so that the files of learnings that leave them alone stay
# as they were before the parameters existed.
_COMMON = {
    "max_rules": ("max_num_rules", "k"),
    "pos": ("beta_pos", "pos"),
    "neg": ("beta_neg", "neg"),
    "complexity": ("beta_complex", "complex"),
    "diversity": ("beta_diverse", "diverse"),
    "time_limit": ("time_limit", "t"),
    "budget": ("run_budget", "budget"),
    "exact_max_size": ("exact_max_size", "b"),
    "random_optimization": ("random_optimization", "r"),
    "bins": ("bins", "bins"),
    "cuts": ("cuts", "cuts"),
    "negate": ("negate", "negate"),
    "cv": ("cv_folds", "cv"),
    "cv_sample": ("cv_sample", "cv-sample"),
    "metric": ("metric", "metric"),
    "select": ("select", "select"),
    "na_values": ("missing", "na"),
    "numeric": ("numeric", "numeric"),
    "categorical": ("categorical", "categorical"),
    "ignore": ("ignore", "ignore"),
    "n_jobs": ("parallelism", "p"),
}
_COVERAGE = {**_COMMON, "exact_depth": ("exact_depth", "e"),
             "cache_warming": ("cache_warming", "c"), "walk": ("walk", "walk"),
             "beam_width": ("beam_width", "beam-width"),
             "warm_heuristic": ("warm_heuristic", "warm-heuristic"),
             "max_children": ("max_children", "max-children")}
_F1 = {**_COMMON, "local_search_iter": ("local_search_iter", "iter"),
       "factor": ("factor_g", "fac")}
_RECORDED_WHEN_SET = {"cv_sample", "walk", "beam_width", "warm_heuristic", "max_children",
                      "select"}

# How the library's messages name an option: at their start ("-k must ..."), and in the
# hint of a column left out as an identifier.
_OPTION_PATTERN = re.compile(r"(?<![\w-])-([a-z][\w-]*)")
# The hints that name columns and values, rewritten as the parameters' lists.
_COLUMN_HINTS = [
    (re.compile(r"with -categorical (.*)\)"), lambda m: f"with categorical=[{m.group(1)!r}])"),
    (re.compile(r"-na (.+?) or -numeric "),
     lambda m: f"na_values={m.group(1).split(',')!r} or -numeric "),
    (re.compile(r"-numeric (.+?)(?=, or with categorical=|$)"),
     lambda m: f"numeric=[{m.group(1)!r}]"),
    (re.compile(r"leave it out with -ignore (.+?)(?=, or read it as numbers |$)"),
     lambda m: f"leave it out with ignore=[{m.group(1)!r}]"),
]
_WEIGHT_COLUMN = re.compile(r'the weight column "[^"]*"')
_PROBABILITY_MARGIN = 1e-9
# Rules that cover fewer positive training rows than this describe next to nothing.
_FEW_POSITIVES = 3


# The range of the library's integer parameters (a C++ int).
_INT_RANGE = (-2**31, 2**31 - 1)


def _checked_text(text, what):
    """text, when it can be UTF-8 (no lone surrogate, as from a bytes name decoded with
    surrogateescape); a ValueError naming what holds it otherwise."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{what} {text!r} is not valid Unicode text: it holds a lone "
                         "surrogate.") from None
    return text


def _table(X):
    """table_of(X), with column names the library can take."""
    names, columns, n_rows = table_of(X)
    for name in names:
        _checked_text(name, "the column name")
    return names, columns, n_rows


def _names(value, parameter):
    """A list of column names from None, one name or a sequence of names."""
    if value is None:
        return []
    if isinstance(value, str):
        return [_checked_text(value, parameter)]
    names = list(value)
    if not all(isinstance(n, str) for n in names):
        raise ValueError(f"{parameter} must be a list of column names (texts).")
    return [_checked_text(n, parameter) for n in names]


class _RuleSetClassifier(ClassifierMixin, BaseEstimator):
    """What both learners share; see TarvelClassifier and VemmetClassifier."""

    _program = None  # "tarvel" or "vemmet"
    _parameters = None  # Python name -> (settings field, program option)

    # ---- learning -------------------------------------------------------------------------

    def fit(self, X, y, sample_weight=None):
        """Learns a rule set from X (a DataFrame of raw columns, a 2-d array, or a scipy.sparse
        matrix, read as its dense form would be without making it) and the labels y (two
        classes). sample_weight weighs the rows (finite, >= 0), as a weight column does for
        the programs (-w). Returns self."""
        names, columns, n_rows = _table(X)
        self._remember_features(X, names)
        y_text = self._labels(y, n_rows)
        weights = self._row_weights(sample_weight, y_text[0], n_rows)
        positive = self._choose_positive(y_text, weights)
        taken = set(names)
        label = unique_name(_label_name(y), taken)
        names.append(label)
        columns.append(y_text)
        weight = ""
        if weights is not None:
            weight = unique_name("weight", taken | {label})
            names.append(weight)
            columns.append(weights)
        settings = self._settings()
        settings.update(label=label, positive=positive, weight_column=weight)
        fit = _core.fit_f1 if self._program == "vemmet" else _core.fit_coverage
        try:
            model, notes = fit(settings, names, columns, int(self.verbose), self._seed())
        except ValueError as error:
            raise ValueError(self._in_python_words(str(error))) from None
        self._warn(notes, stacklevel=3)
        self._set_model(model)
        self._warn_of_few_positives(y_text[0], weights, stacklevel=3)
        return self

    def _row_weights(self, sample_weight, codes, n_rows):
        """The weight of every row: sample_weight times the weight class_weight gives its
        class (as scikit-learn's estimators take them), or None when both leave the rows
        alike; codes are the rows' positions in classes_."""
        weights = None if sample_weight is None else _weights(sample_weight, n_rows)
        if self.class_weight is None:
            return weights
        if not (self.class_weight == "balanced" or isinstance(self.class_weight, dict)):
            raise ValueError(f"class_weight must be None, 'balanced' or a dict from class to "
                             f"weight, not {self.class_weight!r}.")
        by_class = compute_class_weight(self.class_weight, classes=self.classes_,
                                        y=self.classes_[codes])
        if not np.isfinite(by_class).all() or (by_class < 0).any():
            raise ValueError("class_weight must give every class a finite weight, not "
                             "negative.")
        of_rows = by_class[codes]
        return np.ascontiguousarray(of_rows if weights is None else weights * of_rows)

    def _warn_of_few_positives(self, codes, weights, stacklevel):
        """A UserWarning when the rules describe almost none of the positive training rows:
        the model is then little better than predicting the other class everywhere, and the
        remedy is a parameter. -cv's empty choice has the library's own warning."""
        is_positive = codes == self._positive_index
        if weights is not None:
            is_positive &= weights > 0
        positive_rows = int(is_positive.sum())
        training = self._document.get("training", {})
        covered_weight = training.get("true_positives", 0.0)
        positive_weight = covered_weight + training.get("false_negatives", 0.0)
        if positive_weight <= 0 or positive_rows == 0:
            return
        # The rows a rule covers, estimated from the weights when rows weigh unlike.
        covered = positive_rows * covered_weight / positive_weight
        positive, negative = (self.classes_[self._positive_index],
                              self.classes_[1 - self._positive_index])
        remedy = ("try class_weight='balanced'" if self.class_weight is None
                  else "try a smaller complexity or cv=5 with metric='f1'")
        if self.rules_.empty:
            if self.cv:
                return
            message = (f"the model has no rule: it predicts {negative!r} for every row; "
                       f"with {positive_rows} training rows of the positive class "
                       f"{positive!r}, {remedy}.")
        elif covered < _FEW_POSITIVES:
            message = (f"the rules cover {covered:.3g} of the {positive_rows} training rows "
                       f"of the positive class {positive!r}: the model describes almost "
                       f"none of them; {remedy}.")
        else:
            return
        warnings.warn(message, UserWarning, stacklevel=stacklevel + 1)

    def _warn(self, notes, stacklevel):
        """The library's notes as UserWarnings, in the parameters' words; stacklevel counts
        from the caller of this method, as for warnings.warn."""
        for note in notes:
            warnings.warn(self._in_python_words(note.removeprefix("Warning: ")), UserWarning,
                          stacklevel=stacklevel)

    def _in_python_words(self, text):
        """The library's text with the programs' options named as the parameters that set
        them: "-k must not be negative." becomes "max_rules (-k) must not be negative."."""
        options = {option: name for name, (_, option) in self._parameters.items()}
        text = _WEIGHT_COLUMN.sub("sample_weight", text)
        for pattern, words in _COLUMN_HINTS:
            text = pattern.sub(words, text)
        return _OPTION_PATTERN.sub(
            lambda m: f"{options[m.group(1)]} (-{m.group(1)})" if m.group(1) in options
            else m.group(0), text)

    def _remember_features(self, X, names):
        self._from_file = False
        self.n_features_in_ = len(names)
        if isinstance(X, pd.DataFrame) and all(isinstance(c, str) for c in X.columns):
            self.feature_names_in_ = np.asarray(X.columns, dtype=object)
        elif hasattr(self, "feature_names_in_"):
            del self.feature_names_in_

    def _labels(self, y, n_rows):
        """The label column (codes of the two classes, their texts); sets classes_."""
        y = column_or_1d(y, warn=True)
        if len(y) != n_rows:
            raise ValueError(f"Found input variables with inconsistent numbers of samples: "
                             f"[{n_rows}, {len(y)}]")
        if pd.isna(y).any():
            raise ValueError("y holds missing labels; every row needs its class.")
        check_classification_targets(y)
        classes, codes = np.unique(y, return_inverse=True)
        if len(classes) == 1:
            raise ValueError(f"y holds one class only ({classes[0]!r}): a rule set needs "
                             "positive and negative rows to learn from.")
        if len(classes) > 2:
            raise ValueError(f"y holds {len(classes)} classes, but a rule set separates two; "
                             "for more, wrap the estimator in "
                             "sklearn.multiclass.OneVsRestClassifier.")
        self.classes_ = classes
        texts = [str(c) for c in classes]
        if texts[0] == texts[1]:
            raise ValueError(f"the classes {classes[0]!r} and {classes[1]!r} read alike as text.")
        return np.ascontiguousarray(codes, dtype=np.int32), texts

    def _choose_positive(self, labels, weights):
        """The text of the class the rules describe, from the label column and the rows'
        weights (None: 1 each); sets positive_class_."""
        self._positive_index = self._positive_position(labels[0], weights)
        self.positive_class_ = self.classes_[self._positive_index]
        return labels[1][self._positive_index]

    def _positive_position(self, codes, weights):
        """The position in classes_ of the class the rules describe: positive_class, or the
        class that weighs less, then the one of fewer rows, then the later one. Rules for
        the rarer class are fewer and say more; rules for the majority describe most rows,
        and a class that outweighs the other is best predicted everywhere, which no rule
        can say."""
        classes = self.classes_
        if self.positive_class is None:
            rows = np.bincount(codes, minlength=2)
            mass = rows if weights is None else np.bincount(codes, weights, minlength=2)
            if not np.isclose(mass[0], mass[1], rtol=1e-9, atol=0):
                return int(mass[1] < mass[0])
            return 0 if rows[0] < rows[1] else 1
        matches = [i for i, c in enumerate(classes) if c == self.positive_class]
        if not matches:
            raise ValueError(f"positive_class {self.positive_class!r} is not a class of y "
                             f"({list(classes)!r}).")
        return matches[0]

    def _settings(self):
        """The settings dict of the native module from the parameters."""
        defaults = _core.defaults_f1() if self._program == "vemmet" else _core.defaults_coverage()
        settings = dict(defaults)
        for name, (field, _) in self._parameters.items():
            settings[field] = getattr(self, name)
        settings["parallelism"] = self._parallelism(defaults["parallelism"])
        settings["run_budget"] = 0.0 if self.budget is None else float(self.budget)
        settings["negate"] = bool(self.negate)
        for name in ("na_values", "numeric", "categorical", "ignore"):
            settings[self._parameters[name][0]] = _names(getattr(self, name), name)
        for name in ("max_rules", "bins", "cv", "cv_sample", "beam_width", "warm_heuristic",
                     "max_children", "exact_max_size", "random_optimization", "exact_depth",
                     "cache_warming", "local_search_iter"):
            value = getattr(self, name, None)
            if value is None and (name in _RECORDED_WHEN_SET or name not in self._parameters):
                continue
            if name == "cv_sample" and self.cv == 0 and value == _default_of(type(self),
                                                                            "cv_sample"):
                # The sample of the default cross-validation: without cv it was not asked for.
                settings["cv_sample"] = None
                continue
            if not isinstance(value, numbers.Integral) or isinstance(value, bool):
                raise ValueError(f"{name} must be an integer, not {value!r}.")
            if not _INT_RANGE[0] <= value <= _INT_RANGE[1]:
                raise ValueError(f"{name} must be an integer from {_INT_RANGE[0]} to "
                                 f"{_INT_RANGE[1]}, not {value!r}.")
            settings[self._parameters[name][0]] = int(value)
        for name in ("pos", "neg", "complexity", "diversity", "time_limit", "budget", "factor"):
            value = getattr(self, name, None)
            if name not in self._parameters or (value is None and name == "budget"):
                continue
            if not isinstance(value, numbers.Real) or isinstance(value, bool):
                raise ValueError(f"{name} must be a number, not {value!r}.")
            if name != "budget":
                settings[self._parameters[name][0]] = float(value)
        for name in ("cuts", "metric", "walk", "select"):
            value = getattr(self, name, None)
            if value is None and name in ("walk", "select"):
                continue
            if not isinstance(value, str):
                raise ValueError(f"{name} must be a text, not {value!r}.")
            _checked_text(value, name)
        if self.bins < 1:
            raise ValueError("bins must be at least 1.")
        if not isinstance(self.verbose, numbers.Integral) or not 0 <= self.verbose <= 2:
            raise ValueError("verbose must be 0, 1 or 2.")
        return settings

    def _parallelism(self, default):
        if self.n_jobs is None:
            return default if default > 0 else _core.logical_cpus()
        if not isinstance(self.n_jobs, numbers.Integral) or self.n_jobs == 0:
            raise ValueError("n_jobs must be None, a positive count or -1 for every CPU.")
        if self.n_jobs < 0:
            return max(1, _core.logical_cpus() + 1 + int(self.n_jobs))
        # Beyond a C++ int, the library's own bound names the parameter.
        return int(min(self.n_jobs, _INT_RANGE[1]))

    def _seed(self):
        if self.random_state is None:
            # tarvel starts from the same seed in every run, vemmet from a new one.
            return secrets.randbits(63) if self._program == "vemmet" else 1
        if isinstance(self.random_state, numbers.Integral) and not isinstance(
                self.random_state, bool):
            if not 0 <= self.random_state < 2**64:
                raise ValueError("random_state must be None, an integer from 0 to 2**64 - 1 "
                                 "or a numpy RandomState.")
            return int(self.random_state)
        return int(check_random_state(self.random_state).randint(np.iinfo(np.int32).max))

    # ---- the model --------------------------------------------------------------------------

    def _set_model(self, model):
        self.model_ = model
        document = json.loads(model.json())
        self._document = document
        self.rules_ = _rules_table(document)
        training = document.get("training", {})
        uncovered_pos = training.get("false_negatives", 0.0)
        uncovered_neg = training.get("true_negatives", 0.0)
        self._uncovered_probability = min(
            (uncovered_pos + 1) / (uncovered_pos + uncovered_neg + 2),
            0.5 - _PROBABILITY_MARGIN)
        self._rule_probability = np.asarray(
            (self.rules_["positives"] + 1) / (self.rules_["positives"] + self.rules_["negatives"]
                                               + 2), dtype=np.float64)

    @classmethod
    def _from_model(cls, model):
        """The estimator of a model read from a file: its parameters from the options the
        file records, its classes from the label rule (texts; labels 1 and 0 without one)."""
        document = json.loads(model.json())
        estimator = cls(**_parameters_of(cls._parameters, model.options()))
        encoding = document["encoding"]
        positive = encoding.get("positive")
        estimator.positive_class = positive
        negative = encoding.get("negative") or ("0" if positive is None else f"not {positive}")
        positive = "1" if positive is None else positive
        estimator.classes_ = np.array(sorted([negative, positive]), dtype=object)
        estimator._positive_index = int(estimator.classes_[1] == positive)
        estimator.positive_class_ = estimator.classes_[estimator._positive_index]
        estimator.feature_names_in_ = np.array([c["name"] for c in encoding["columns"]],
                                               dtype=object)
        estimator.n_features_in_ = len(estimator.feature_names_in_)
        estimator._from_file = True
        estimator._set_model(model)
        return estimator

    # Pickled through the model file's document: the native model itself cannot be.
    def __getstate__(self):
        state = dict(super().__getstate__())
        if "model_" in state:
            state["model_"] = state["model_"].json()
        state.pop("_document", None)
        return state

    def __setstate__(self, state):
        model = state.pop("model_", None)
        super().__setstate__(state)
        if model is not None:
            self._set_model(_core.Model.from_json(model))

    # ---- applying the model -----------------------------------------------------------------

    def _columns_to_apply(self, X):
        check_is_fitted(self, "model_")
        names, columns, _ = _table(X)
        # A model from a file takes any table that holds the columns it reads, as rulemodel
        # does; the library names a missing one.
        if not self._from_file:
            self._check_features(X, names)
        return names, columns

    def _check_features(self, X, names):
        if len(names) != self.n_features_in_:
            raise ValueError(f"X has {len(names)} features, but {type(self).__name__} is "
                             f"expecting {self.n_features_in_} features as input.")
        fitted = getattr(self, "feature_names_in_", None)
        has_names = isinstance(X, pd.DataFrame) and all(isinstance(c, str) for c in X.columns)
        if fitted is None:
            if has_names:
                warnings.warn(f"X has feature names, but {type(self).__name__} was fitted "
                              "without feature names", UserWarning, stacklevel=3)
            return
        if not has_names:
            warnings.warn(f"X does not have valid feature names, but {type(self).__name__} was "
                          "fitted with feature names", UserWarning, stacklevel=3)
            return
        if list(fitted) != names:
            raise ValueError(_names_mismatch(list(fitted), names))

    def predict(self, X):
        """The class of every row: the positive class where a rule fires, the other one
        elsewhere."""
        names, columns = self._columns_to_apply(X)
        fires, notes = self.model_.predictions(names, columns)
        self._warn(notes, stacklevel=3)
        return np.where(fires, self.classes_[self._positive_index],
                        self.classes_[1 - self._positive_index])

    def _positive_probability(self, X):
        names, columns = self._columns_to_apply(X)
        offsets, rules, notes = self.model_.firing(names, columns)
        self._warn(notes, stacklevel=4)
        probability = np.full(len(offsets) - 1, self._uncovered_probability)
        covered = np.flatnonzero(np.diff(offsets) > 0)
        if len(covered) > 0:
            best = np.maximum.reduceat(self._rule_probability[rules], offsets[covered])
            probability[covered] = np.maximum(best, 0.5 + _PROBABILITY_MARGIN)
        return probability

    def predict_proba(self, X):
        """Two columns, in the order of classes_. A row some rule covers gets as its positive
        probability the highest (pos+1)/(pos+neg+2) among the rules that fire (training
        positives and negatives each rule covers), but never below 0.5; a row no rule covers
        gets (pos+1)/(pos+neg+2) over the training rows no rule covered, never above 0.5.
        So the more probable class is always the predicted one."""
        positive = self._positive_probability(X)
        both = np.column_stack([1 - positive, positive])
        return both if self._positive_index == 1 else both[:, ::-1]

    def decision_function(self, X):
        """The probability of classes_[1] less 0.5: positive where classes_[1] is predicted."""
        return self.predict_proba(X)[:, 1] - 0.5

    def explain(self, X):
        """The positions of the rules (rows of rules_) that fire on each row, as a Series of
        tuples (the index of X when it is a DataFrame)."""
        names, columns = self._columns_to_apply(X)
        offsets, rules, notes = self.model_.firing(names, columns)
        self._warn(notes, stacklevel=3)
        firing = [tuple(int(r) for r in rules[offsets[i]:offsets[i + 1]])
                  for i in range(len(offsets) - 1)]
        index = X.index if isinstance(X, pd.DataFrame) else None
        return pd.Series(firing, index=index, name="rules", dtype=object)

    # ---- the model file ---------------------------------------------------------------------

    def save(self, path):
        """Writes the model file, the same JSON document as the programs' -save, as they
        write it: the path holds its previous file or the whole new one, never a part.

        Raises
        ------
        OSError
            When the file cannot be written; the previous file, if any, is left as it was.
        """
        check_is_fitted(self, "model_")
        self.model_.save(os.fspath(path))

    def __str__(self):
        if not hasattr(self, "model_"):
            return repr(self)
        return self.model_.text()

    # ---- scikit-learn's checks -------------------------------------------------------------

    def _more_tags(self):
        return {"binary_only": True, "allow_nan": True,
                "X_types": ["2darray", "sparse", "string"],
                "_xfail_checks": dict(_EXPECTED_FAILURES)}

    def __sklearn_tags__(self):
        tags = super().__sklearn_tags__()
        tags.classifier_tags.multi_class = False
        tags.input_tags.allow_nan = True
        tags.input_tags.string = True
        tags.input_tags.sparse = True
        return tags


# The checks of scikit-learn that cannot hold for this learner, with the reason:
# scikit-learn 1.2 reads them from _more_tags, later releases from expected_failed_checks.
# Every check passes today (binary_only / multi_class=False has the checks use two classes).
_EXPECTED_FAILURES = {}


def _expected_failed_checks(estimator):
    return dict(_EXPECTED_FAILURES)


def _parameters_of(parameters, options):
    """The estimator parameters that a model file's options give (those it records), from
    the options as the native module reads them (durations in seconds, lists as lists)."""
    found = {}
    for name, (_, option) in parameters.items():
        if option not in options:
            continue
        value = options[option]
        if option == "negate":
            value = value != 0
        elif option in ("budget", "na", "numeric", "categorical", "ignore"):
            value = value or None  # no budget, no names: the parameter's default
        found[name] = value
    if options.get("class-weight", "none") != "none":
        found["class_weight"] = options["class-weight"]  # the programs' -class-weight balanced
    if found.get("bins") == 0:
        del found["bins"]  # a model of a 0/1 table: learning again from a DataFrame binarises
    return found


def _default_of(cls, parameter):
    """The default value of a parameter of the estimator class."""
    return inspect.signature(cls.__init__).parameters[parameter].default


def _label_name(y):
    name = getattr(y, "name", None)
    return name if isinstance(name, str) and name else "label"


def _weights(sample_weight, n_rows):
    weights = np.asarray(sample_weight, dtype=np.float64)
    if weights.ndim == 0:
        weights = np.full(n_rows, float(weights))
    if weights.ndim != 1 or len(weights) != n_rows:
        raise ValueError(f"sample_weight.shape == {weights.shape}, expected ({n_rows},)!")
    if not np.isfinite(weights).all() or (weights < 0).any():
        raise ValueError("sample_weight must be finite and not negative.")
    return np.ascontiguousarray(weights)


def _names_mismatch(fitted, given):
    message = "The feature names should match those that were passed during fit.\n"
    unseen = [n for n in given if n not in set(fitted)]
    missing = [n for n in fitted if n not in set(given)]
    if unseen:
        message += "Feature names unseen at fit time:\n" + "".join(
            f"- {n}\n" for n in unseen)
    if missing:
        message += "Feature names seen at fit time, yet now missing:\n" + "".join(
            f"- {n}\n" for n in missing)
    if not unseen and not missing:
        message += "Feature names must be in the same order as they were in fit.\n"
    return message


def _rules_table(document):
    """One row per rule: its text, its literals and feature ids, the training positives and
    negatives it covers (weighted) and its precision on them."""
    rows = []
    for i, rule in enumerate(document["rules"]):
        pos, neg = float(rule["pos"]), float(rule["neg"])
        rows.append({
            "rule": i,
            "text": " AND ".join(rule["names"]),
            "literals": list(rule["names"]),
            "features": list(rule["features"]),
            "positives": pos,
            "negatives": neg,
            "precision": pos / (pos + neg) if pos + neg > 0 else np.nan,
        })
    columns = ["rule", "text", "literals", "features", "positives", "negatives", "precision"]
    return pd.DataFrame(rows, columns=columns).astype(
        {"rule": np.int64, "positives": np.float64, "negatives": np.float64,
         "precision": np.float64})
