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
from joblib.parallel import get_active_backend
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.utils import check_random_state
from sklearn.utils.class_weight import compute_class_weight
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted, column_or_1d

from . import _core, _dask_predict, _export, _views
from ._columns import table_of, unique_name
from ._dask_fit import fit_dask, is_dask_collection


def _options_of(program):
    """The options of the program that its estimator has parameters for, from the library's
    option table: Python name -> the table's row (flag, field, kind, default, python_default,
    recorded_when_given, ...). Those recorded only when given default to None, the program's
    default; a model file records them only when they are set (not None), even to the
    default's value, as the programs record such options only when given, so that the files
    of learnings that leave them alone stay as they were before the parameters existed."""
    return {row["python"]: row for row in _core.option_table(program) if row["python"]}


_COVERAGE = _options_of("tarvel")
_F1 = _options_of("vemmet")
# The objective each program learns with, whose name the native module's fit_<objective>
# carries.
_OBJECTIVE_OF = {program: objective for objective, program in _core.programs.items()}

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
    _parameters = None  # Python name -> its option's row of the library's table

    # ---- learning -------------------------------------------------------------------------

    def fit(self, X, y, sample_weight=None):
        """Learns a rule set from X (a DataFrame of raw columns, a 2-d array, or a scipy.sparse
        matrix, read as its dense form would be without making it) and the labels y: two
        classes, or more, which learn a rule set per class (see multiclass). sample_weight
        weighs the rows (finite, >= 0), as a weight column does for the programs (-w).
        Returns self.

        A Dask DataFrame X (with y, and sample_weight if given, Dask Series of the same
        partitions) learns on the cluster of the current distributed Client: the workers
        encode and search their own partitions and only counts reach this process (see
        rulesets._dask_fit for what is exact)."""
        if is_dask_collection(X):
            return fit_dask(self, X, y, sample_weight)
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
        fit = getattr(_core, "fit_" + _OBJECTIVE_OF[self._program])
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
        if self._positive_index is None:
            return  # every class learns a rule set: no positive class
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
        options = {option["flag"]: name for name, option in self._parameters.items()}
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
        """The label column (codes of the classes, their texts); sets classes_ and whether
        every class learns a rule set."""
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
        self.classes_ = classes
        texts = [str(c) for c in classes]
        # The library reads labels as texts without the blanks around them.
        if len({t.strip() for t in texts}) < len(texts):
            raise ValueError(f"two classes of {list(classes)!r} read alike as text.")
        self._every_class = len(classes) > 2 or self.multiclass is not None
        if self._every_class and self.positive_class is not None:
            raise ValueError("positive_class learns one class against the rest, multiclass "
                             "every class: set one of them.")
        return np.ascontiguousarray(codes, dtype=np.int32), texts

    def _choose_positive(self, labels, weights):
        """The text of the class the rules describe, from the label column and the rows'
        weights (None: 1 each), or empty where every class learns a rule set; sets
        positive_class_ (None then)."""
        if self._every_class:
            self._positive_index = None
            self.positive_class_ = None
            return ""
        self._positive_index = self._positive_position(labels[0], weights)
        self.positive_class_ = self.classes_[self._positive_index]
        return labels[1][self._positive_index]

    def _positive_position(self, codes, weights):
        """The position in classes_ of the class the rules describe (see _positive_of)."""
        rows = np.bincount(codes, minlength=2)
        mass = rows if weights is None else np.bincount(codes, weights, minlength=2)
        return self._positive_of(rows, mass)

    def _positive_of(self, rows, mass):
        """The position in classes_ of the class the rules describe, from the rows of each
        class and their weight: positive_class, or the class that weighs less, then the one
        of fewer rows, then the later one. Rules for the rarer class are fewer and say more;
        rules for the majority describe most rows, and a class that outweighs the other is
        best predicted everywhere, which no rule can say."""
        classes = self.classes_
        if self.positive_class is None:
            if not np.isclose(mass[0], mass[1], rtol=1e-9, atol=0):
                return int(mass[1] < mass[0])
            return 0 if rows[0] < rows[1] else 1
        matches = [i for i, c in enumerate(classes) if c == self.positive_class]
        if not matches:
            raise ValueError(f"positive_class {self.positive_class!r} is not a class of y "
                             f"({list(classes)!r}).")
        return matches[0]

    def _settings(self):
        """The settings of the native module (keyed by the table's fields) from the
        parameters, each checked for its kind; a parameter left None is the program's
        default."""
        settings = {}
        for name, option in self._parameters.items():
            value = getattr(self, name)
            kind = option["kind"]
            if name == "n_jobs":
                value = self._parallelism()
            elif kind == "list":
                value = _names(value, name)
            elif value is None and (option["python_default"] is None
                                    or option["recorded_when_given"]):
                continue
            elif (name == "cv_sample" and self.cv == 0
                  and value == _default_of(type(self), "cv_sample")):
                continue  # the sample of the default cross-validation, not asked for without it
            elif isinstance(option["python_default"], bool):
                value = bool(value)
            elif kind == "int":
                if not isinstance(value, numbers.Integral) or isinstance(value, bool):
                    raise ValueError(f"{name} must be an integer, not {value!r}.")
                if not _INT_RANGE[0] <= value <= _INT_RANGE[1]:
                    raise ValueError(f"{name} must be an integer from {_INT_RANGE[0]} to "
                                     f"{_INT_RANGE[1]}, not {value!r}.")
                value = int(value)
            elif kind in ("real", "duration"):
                if not isinstance(value, numbers.Real) or isinstance(value, bool):
                    raise ValueError(f"{name} must be a number, not {value!r}.")
                value = float(value)
            elif kind == "choice":
                if not isinstance(value, str):
                    raise ValueError(f"{name} must be a text, not {value!r}.")
                _checked_text(value, name)
            settings[option["field"]] = value
        if self.bins < 1:
            raise ValueError("bins must be at least 1.")
        if not isinstance(self.verbose, numbers.Integral) or not 0 <= self.verbose <= 2:
            raise ValueError("verbose must be 0, 1 or 2.")
        return settings

    def _parallelism(self):
        """The threads of the learning: scikit-learn's convention for n_jobs."""
        n_jobs = self.n_jobs
        if n_jobs is None:
            # One thread, unless a joblib.parallel_backend context sets n_jobs.
            n_jobs = get_active_backend()[1]
            if n_jobs is None:
                return 1
        if not isinstance(n_jobs, numbers.Integral) or isinstance(n_jobs, bool) or n_jobs == 0:
            raise ValueError("n_jobs must be None, a positive count or -1 for every CPU.")
        if n_jobs < 0:
            return max(1, _core.logical_cpus() + 1 + int(n_jobs))
        # Beyond a C++ int, the library's own bound names the parameter.
        return int(min(n_jobs, _INT_RANGE[1]))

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
        if "classes" in document:
            listed = [c["label"] for c in document["classes"]["list"]]
            by_text = {str(c).strip(): i for i, c in enumerate(self.classes_)}
            # The model lists its classes in the order it applies them; classes_ is sorted.
            self._class_positions = np.array([by_text[label] for label in listed],
                                             dtype=np.int64)
            labels = [self.classes_[by_text[c["label"]]] for c in document["classes"]["list"]
                      for _ in c["rules"]]
        else:
            labels = [self.classes_[self._positive_index]] * len(document["rules"])
        self.rules_ = _export.with_conditions(_rules_table(document, labels), model)
        self.column_usage_ = _column_usage(document)

    @classmethod
    def _from_model(cls, model):
        """The estimator of a model read from a file: its parameters from the options the
        file records, its classes from the label rule (texts; labels 1 and 0 without one)."""
        document = json.loads(model.json())
        estimator = cls(**_parameters_of(cls._parameters, model.options()))
        encoding = document["encoding"]
        estimator.feature_names_in_ = np.array([c["name"] for c in encoding["columns"]],
                                               dtype=object)
        estimator.n_features_in_ = len(estimator.feature_names_in_)
        estimator._from_file = True
        if "classes" in document:
            labels = sorted(c["label"] for c in document["classes"]["list"])
            estimator.classes_ = np.array(labels, dtype=object)
            estimator._positive_index = None
            estimator.positive_class_ = None
            estimator._set_model(model)
            return estimator
        positive = encoding.get("positive")
        estimator.positive_class = positive
        negative = encoding.get("negative") or ("0" if positive is None else f"not {positive}")
        positive = "1" if positive is None else positive
        estimator.classes_ = np.array(sorted([negative, positive]), dtype=object)
        estimator._positive_index = int(estimator.classes_[1] == positive)
        estimator.positive_class_ = estimator.classes_[estimator._positive_index]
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

    def _class_decisions(self, X):
        """The position in classes_ of every row's class, and the probabilities in the order
        of classes_, for a model of several classes."""
        names, columns = self._columns_to_apply(X)
        chosen, _, listed = self.model_.class_decisions(names, columns)
        probability = np.empty_like(listed)
        probability[:, self._class_positions] = listed
        return self._class_positions[chosen], probability

    def predict(self, X):
        """The class of every row. Two classes: the positive class where a rule fires, the
        other one elsewhere. More: the class of the firing rule that decides (see
        multiclass); where none fires, the default class, or, in a model that records
        ``"uncovered": "nearest"`` (every class against the others), the class whose
        closest rule holds the largest share of that class among the training rows no rule
        covered that came as close to it, the default class on a tie and then the class
        listed first, as ``rulemodel eval`` and ``rulemodel predict`` decide."""
        check_is_fitted(self, "model_")
        if is_dask_collection(X):
            return _dask_predict.predict(self, X)
        if self._positive_index is None:
            return self.classes_[self._class_decisions(X)[0]]
        names, columns = self._columns_to_apply(X)
        fires, notes = self.model_.predictions(names, columns)
        self._warn(notes, stacklevel=3)
        return np.where(fires, self.classes_[self._positive_index],
                        self.classes_[1 - self._positive_index])

    def _positive_probability(self, X):
        names, columns = self._columns_to_apply(X)
        probability, notes = self.model_.probabilities(names, columns)
        self._warn(notes, stacklevel=4)
        return probability

    def predict_proba(self, X):
        """Two columns, in the order of classes_, read from the rules.

        A row some rule covers gets as its positive probability the highest
        (pos+1)/(pos+neg+2) among the rules that fire (the training positives and negatives
        each rule covers), never below 0.5, and 1e-9 more for each further rule that fires.
        A row no rule covers gets the share of positives among the training rows that no
        rule covered and that came as close to the same rule (the closest rule of
        ``explain``, with as many conditions failed), (near_pos + 2u)/(near_pos + near_neg
        + 2), smoothed toward u, the share (pos+1)/(pos+neg+2) among all uncovered training
        rows, and never above 0.5. A model file written without these counts gives every
        uncovered row u. So the more probable class is always the predicted one.

        With more classes, a column per class: the deciding rule's (pos+1)/(pos+neg+2) on
        the rows it was learnt on goes to its class (where no rule fires, the same over the
        training rows no rule covers goes to the default class, or, where the closest rules
        decide as in ``predict``, the deciding class's share near its closest rule) and the
        rest is spread
        evenly over every class; then each class gets 1e-9 times its own rules' positive
        probability as above (its rules against the rest) and the row is scaled to sum to
        1, so that rows the decision treats alike are still ordered in each column by how
        near they come to that class's rules. The predicted class is the most probable."""
        check_is_fitted(self, "model_")
        if is_dask_collection(X):
            return _dask_predict.predict_proba(self, X)
        if self._positive_index is None:
            return self._class_decisions(X)[1]
        positive = self._positive_probability(X)
        both = np.column_stack([1 - positive, positive])
        return both if self._positive_index == 1 else both[:, ::-1]

    def decision_function(self, X):
        """The probability of classes_[1] less 0.5: positive where classes_[1] is predicted.
        With more classes, the probabilities less 1 / n_classes, a column per class."""
        check_is_fitted(self, "model_")
        if is_dask_collection(X):
            return _dask_predict.decision_function(self, X)
        if self._positive_index is None:
            return self.predict_proba(X) - 1 / len(self.classes_)
        return self.predict_proba(X)[:, 1] - 0.5

    def explain(self, X, closest: bool = False):
        """Why each row gets its prediction.

        Parameters
        ----------
        X : DataFrame or 2-d array
            The rows, as for ``predict``.
        closest : bool, default False
            Also name, for a row no rule fires on, the rule it comes closest to meeting.

        Returns
        -------
        Series or DataFrame
            Indexed as X when it is a DataFrame. Without ``closest``, a Series of tuples:
            the positions of the rules (rows of ``rules_``) that fire on each row. With it,
            a DataFrame with the columns ``rules`` (those tuples), ``closest`` (for a row no
            rule fires on, the rule with the fewest conditions the row fails, ties going to
            the higher smoothed training precision, then to the earlier rule; -1 elsewhere),
            ``failed`` (how many of its conditions the row fails) and ``explanation`` (the
            words of ``rulemodel predict -explain``: "meets 3 of 4 conditions of rule 2;
            fails capital-gain>7000").

            A model of several classes adds ``prediction`` (the class), ``rule`` (the rule
            that decided, -1 for the default class), ``also`` (the other classes whose rules
            fire, in the model's order) and ``closest_class`` (the class of ``closest``,
            None where there is none); its ``closest`` is, for a row no rule fires on, the
            closest rule of any class, or, where the closest rules decide a class other than
            the default, the closest rule of that class, which decided (``rule`` stays -1:
            no rule fired; the explanation reads "no rule fires: closest rules decide
            saab: meets 3 of 4 conditions of rule 1 of saab; fails Comp>102.5"); for a
            covered row the runner-up: the closest rule of a class other than the one
            predicted (``failed`` 0 where it fires too). Its
            explanation names a rule by its position among its class's rules, as
            ``rulemodel predict`` does: "rule 0 of virginica decides; runner-up: meets 2 of
            3 conditions of rule 0 of versicolor; fails petal_width_cm<=1.7".
        """
        if is_dask_collection(X):
            check_is_fitted(self, "model_")
            return _dask_predict.explain(self, X, closest)
        names, columns = self._columns_to_apply(X)
        several = self._positive_index is None
        if several:
            explained, chosen, deciding = self.model_.class_explanations(
                names, columns, bool(closest))
        else:
            explained = self.model_.explanations(names, columns, bool(closest))
        offsets, rules, closest_rule, failed, texts, notes = explained
        self._warn(notes, stacklevel=3)
        firing = [tuple(int(r) for r in rules[offsets[i]:offsets[i + 1]])
                  for i in range(len(offsets) - 1)]
        index = X.index if isinstance(X, pd.DataFrame) else None
        if not closest:
            return pd.Series(firing, index=index, name="rules", dtype=object)
        columns = {}
        if several:
            class_of = self.rules_["class"].to_numpy()
            predicted = self.classes_[self._class_positions[chosen]]
            columns = {
                "prediction": predicted,
                "rule": deciding.astype(np.int64),
                "also": pd.Series(
                    [tuple(dict.fromkeys(c for c in class_of[list(f)] if c != p))
                     for f, p in zip(firing, predicted)], dtype=object).to_numpy(),
            }
        columns.update({"rules": pd.Series(firing, dtype=object).to_numpy(),
                        "closest": closest_rule.astype(np.int64),
                        "failed": failed.astype(np.int64),
                        "explanation": np.asarray(texts, dtype=object)})
        if several:
            columns["closest_class"] = np.array(
                [class_of[c] if c >= 0 else None for c in closest_rule], dtype=object)
        return pd.DataFrame(columns, index=index)

    def rule_report(self, X, y, sample_weight=None) -> pd.DataFrame:
        """How each rule does on the labelled rows X, y, beside its training figures.

        Parameters
        ----------
        X : DataFrame or 2-d array
            The rows, as for ``predict``.
        y : array-like
            Their classes, of ``classes_``.
        sample_weight : array-like, optional
            Weighs the rows (finite, >= 0), as in ``fit``.

        Returns
        -------
        DataFrame
            One row per rule (the rows of ``rules_``), with the columns of ``rulemodel eval
            -rules``: ``rule``, ``conditions``, ``train_pos``, ``train_neg``,
            ``train_precision``, ``train_recall`` (from the model), ``pos``, ``neg`` (the
            weighted positive and negative rows the rule covers), ``coverage`` (the share of
            the rows it covers), ``precision``, ``recall`` (the share of the positive rows
            it covers; NaN where undefined) and ``text``. With several classes a ``class``
            column follows ``rule``, and a rule's positives are the rows of its class.
        """
        names, columns = self._columns_to_apply(X)
        offsets, rules, notes = self.model_.firing(names, columns)
        self._warn(notes, stacklevel=3)
        n_rows = len(offsets) - 1
        y = column_or_1d(y, warn=True)
        if len(y) != n_rows:
            raise ValueError(f"Found input variables with inconsistent numbers of samples: "
                             f"[{n_rows}, {len(y)}]")
        unknown = ~pd.Series(y, dtype=object).isin(list(self.classes_)).to_numpy()
        if unknown.any():
            raise ValueError(f"y holds {y[unknown][0]!r}, which is not a class of the model "
                             f"({list(self.classes_)!r}).")
        weights = np.ones(n_rows) if sample_weight is None else _weights(sample_weight, n_rows)
        table = self.rules_
        # A rule's positives are the rows of its class: with two classes the positive one.
        classes = pd.Index(list(self.classes_), dtype=object)
        y_code = classes.get_indexer(pd.Series(y, dtype=object))
        rule_code = classes.get_indexer(table["class"].astype(object))
        row_of = np.repeat(np.arange(n_rows), np.diff(offsets))
        hit = y_code[row_of] == rule_code[rules]
        pos = np.zeros(len(table))
        neg = np.zeros(len(table))
        np.add.at(pos, rules[hit], weights[row_of][hit])
        np.add.at(neg, rules[~hit], weights[row_of][~hit])
        train_positives = self._training_positives()
        report = {"rule": table["rule"]}
        if self._positive_index is None:
            report["class"] = table["class"]
        report.update({
            "conditions": table["features"].map(len).astype(np.int64),
            "train_pos": table["positives"],
            "train_neg": table["negatives"],
            "train_precision": table["precision"],
            "train_recall": _ratio(table["positives"].to_numpy(), train_positives),
            "pos": pos,
            "neg": neg,
            "coverage": _ratio(pos + neg, weights.sum()),
            "precision": _ratio(pos, pos + neg),
            "recall": _ratio(pos, np.bincount(y_code, weights, len(classes))[rule_code]),
            "text": table["text"],
        })
        return pd.DataFrame(report)

    def _training_positives(self):
        """The training positives of every rule's class (each rule's row), as weighed on the
        rows its class was learnt on."""
        if self._positive_index is not None:
            training = self._document["training"]
            return np.full(len(self.rules_),
                           training["true_positives"] + training["false_negatives"])
        return np.array([c["training"]["true_positives"] + c["training"]["false_negatives"]
                         for c in self._document["classes"]["list"] for _ in c["rules"]],
                        dtype=np.float64)

    # ---- the rules as data and as code ------------------------------------------------------

    @property
    def conditions_(self):
        """One row per condition of every rule (rule, condition, column, operator, value): the
        long form of rules_["conditions"]. A 0/1 column's test is ``=`` 1 (or 0 for its
        negation), a cut ``<=`` or ``>`` a number, a category ``=`` or ``!=`` a value."""
        check_is_fitted(self, "model_")
        return _export.conditions_table(self.rules_)

    def _export(self, form, **where):
        check_is_fitted(self, "model_")
        if self._positive_index is None:
            labels = list(self.classes_[self._class_positions])
        else:
            labels = [self.classes_[self._positive_index],
                      self.classes_[1 - self._positive_index]]
        return _export.export(self.model_, form, labels, **where)

    def to_text(self) -> str:
        """The rules for people to read, as ``rulemodel show -o text`` prints them: the class
        predicted where a rule holds, then each rule's training positives, negatives and
        precision and its conditions, a name or value quoted (`name`, "value") where it would
        otherwise read ambiguously; ``print(model)`` prints it. ``model_.text()`` is the
        programs' format (``Rule N: [ids] ... <=> ...``)."""
        check_is_fitted(self, "model_")
        return self.model_.readable_text()

    def to_sql(self, table: str = "data", dialect: str = "sqlite") -> str:
        """An SQL query giving ``predict``'s class of every row of the table, in a column
        ``prediction``: a ``CASE`` over the rules. With several classes its ``WHEN``s are
        tried in the order the model decides: in order, the classes as they are applied;
        each against the others, the rules by smoothed training precision from the highest.
        Where the closest rules decide a row no rule covers (see ``predict``), the ``ELSE``
        does as they do: a subquery counts the conditions each rule fails, a second one
        takes each class's closest rule's share, and the largest share decides, ties as in
        ``predict``; the subqueries add the columns ``_failed_K_I`` and ``_share_K``, which
        the table must not hold. A missing cell is ``NULL`` and fails its condition;
        numeric columns hold numbers (a text there must be ``NULL``), category columns texts
        or numbers.

        Parameters
        ----------
        table : str
            The table the query reads.
        dialect : str
            The SQL dialect; ``"sqlite"`` is the one written today.
        """
        return self._export("sql", table=table, dialect=dialect)

    def to_pandas_query(self, class_=None) -> str:
        """An expression for ``DataFrame.query`` or ``DataFrame.eval`` that holds where
        ``predict`` gives the class ``class_``. A query selects rows, it cannot yield a label,
        so a model of several classes is one expression per class: ``df.query(
        model.to_pandas_query(c))`` for each ``c`` of ``classes_`` gives the rows predicted
        as ``c``, each row in exactly one. A missing cell is NaN or None; numeric columns
        must be of a number dtype.

        A model whose closest rules decide the rows no rule covers (see ``predict``) has no
        such query of a practical size, and raises ValueError: ``X[model.predict(X) == c]``
        gives its rows of ``c``, and so does the function of ``to_python`` applied to each
        row, ``X[X.apply(function, axis=1) == c]``, where the package is not at hand.

        Parameters
        ----------
        class_ : optional
            A class of ``classes_``. Required for a model of several classes; for two, the
            positive class (``positive_class_``) by default.
        """
        check_is_fitted(self, "model_")
        if class_ is None and self._positive_index is None:
            raise ValueError(f"a model of {len(self.classes_)} classes has one pandas query "
                             f"per class: name one of {list(self.classes_)!r} as class_.")
        if class_ is not None and class_ not in list(self.classes_):
            raise ValueError(f"class_ {class_!r} is not a class of the model "
                             f"({list(self.classes_)!r}).")
        return self._export("pandas", pandas_class=class_).strip()

    def to_python(self, function: str = "predict") -> str:
        """The source of a standalone Python function of one row (a mapping from column name
        to cell) returning ``predict``'s class, trying the rules in the order the model
        decides (see ``to_sql``), then, where the closest rules decide, as they do. It reads
        cells as ``predict`` does: None, NaN and the missing texts are missing, ``12.0`` and
        ``"12"`` are one category value."""
        return self._export("python", function=function)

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
        return self.to_text()

    # ---- what a person looks at -----------------------------------------------------------

    def _repr_html_(self):
        """In a notebook, a fitted model shows its full rule table; an unfitted one its
        parameters, as scikit-learn shows them."""
        if not hasattr(self, "model_"):
            return super()._repr_html_()
        return _views.rules_html(self)

    def _repr_mimebundle_(self, **kwargs):
        if not hasattr(self, "model_"):
            return super()._repr_mimebundle_(**kwargs)
        return {"text/plain": repr(self), "text/html": _views.rules_html(self)}

    def plot_rules(self, X=None, y=None, ax=None):
        """Draws, for each rule, the training positives and negatives it covers and, given
        X and y, the same on those rows (of ``rule_report``), as horizontal bars.

        Parameters
        ----------
        X, y : optional
            Labelled rows to show beside the training figures.
        ax : matplotlib Axes, optional
            Where to draw; a new figure's otherwise.

        Returns
        -------
        matplotlib Axes
            Needs matplotlib (imported here only: the package works without it).
        """
        check_is_fitted(self, "model_")
        return _views.plot_rules(self, X, y, ax)

    # ---- scikit-learn's checks -------------------------------------------------------------

    def _more_tags(self):
        return {"allow_nan": True,
                "X_types": ["2darray", "sparse", "string"],
                "_xfail_checks": dict(_EXPECTED_FAILURES)}

    def __sklearn_tags__(self):
        tags = super().__sklearn_tags__()
        tags.classifier_tags.multi_class = True
        tags.input_tags.allow_nan = True
        tags.input_tags.string = True
        tags.input_tags.sparse = True
        return tags


# The checks of scikit-learn that cannot hold for this learner, with the reason:
# scikit-learn 1.2 reads them from _more_tags, later releases from expected_failed_checks.
_EXPECTED_FAILURES = {
    "check_class_weight_classifiers": (
        "with three classes weighted 1000, 0.0001 and 0.0001, the heavy class's rules cover "
        "all of its training rows, so the default class, the most frequent among the rows "
        "no rule covers, is a near-weightless one, and the heavy class's test rows its rules "
        "miss go there"),
}


def _expected_failed_checks(estimator):
    return dict(_EXPECTED_FAILURES)


def _parameters_of(parameters, options):
    """The estimator parameters that a model file's options give (those it records), from
    the options as the native module reads them (durations in seconds, lists as lists)."""
    found = {}
    for name, option in parameters.items():
        if option["flag"] not in options:
            continue
        value = options[option["flag"]]
        if isinstance(option["python_default"], bool):
            value = value != 0
        elif option["python_default"] is None and option["kind"] in ("duration", "list"):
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


def _ratio(num, den):
    """num / den, NaN where den is not positive."""
    num = np.asarray(num, dtype=np.float64)
    den = np.broadcast_to(np.asarray(den, dtype=np.float64), num.shape)
    out = np.full(num.shape, np.nan)
    np.divide(num, den, out=out, where=den > 0)
    return out


def _column_usage(document):
    """One row per input column of the model: the rules that read it, the conditions on it,
    and the share of the training positives the rules cover (each rule's count) that comes
    from the rules reading it."""
    features = document["encoding"]["features"]
    rules = _document_rules(document)
    total = sum(float(r["pos"]) for r in rules)
    rows = []
    for column in document["encoding"]["columns"]:
        name = column["name"]
        reading = [i for i, r in enumerate(rules)
                   if any(features[f]["column"] == name for f in r["features"])]
        conditions = sum(features[f]["column"] == name for r in rules for f in r["features"])
        positives = sum(float(rules[i]["pos"]) for i in reading)
        rows.append({"column": name, "rules": tuple(reading), "conditions": conditions,
                     "positive_share": positives / total if total > 0 else np.nan})
    return pd.DataFrame(rows, columns=["column", "rules", "conditions", "positive_share"]).astype(
        {"conditions": np.int64, "positive_share": np.float64})


def _document_rules(document):
    """Every rule of a model file's document, class after class for a model of several."""
    if "classes" in document:
        return [rule for c in document["classes"]["list"] for rule in c["rules"]]
    return document["rules"]


def _rules_table(document, classes):
    """One row per rule: the class it predicts, its text, its literals and feature ids, the
    training positives and negatives it covers (weighted; with several classes, on the rows
    it was learnt on) and its precision on them."""
    rows = []
    for i, (rule, label) in enumerate(zip(_document_rules(document), classes)):
        pos, neg = float(rule["pos"]), float(rule["neg"])
        rows.append({
            "rule": i,
            "class": label,
            "text": " AND ".join(rule["names"]),
            "literals": list(rule["names"]),
            "features": list(rule["features"]),
            "positives": pos,
            "negatives": neg,
            "precision": pos / (pos + neg) if pos + neg > 0 else np.nan,
        })
    columns = ["rule", "class", "text", "literals", "features", "positives", "negatives", "precision"]
    return pd.DataFrame(rows, columns=columns).astype(
        {"rule": np.int64, "positives": np.float64, "negatives": np.float64,
         "precision": np.float64})
