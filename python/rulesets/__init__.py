"""Interpretable rule sets as scikit-learn classifiers.

TarvelClassifier (coverage objective, the tarvel program) and VemmetClassifier (F1, the vemmet
program) learn an OR of at most max_rules rules, each an AND of conditions on the columns,
from a pandas DataFrame of raw columns; RuleSetClassifier learns with the objective its
``objective`` parameter names ('coverage', 'f1' or 'balanced', balanced accuracy: the balacc
program). load(path) reads a model file that the programs (-save) or save() wrote.
"""

from ._classifiers import TarvelClassifier, VemmetClassifier
from ._objective import RuleSetClassifier
from . import _core

__all__ = ["RuleSetClassifier", "TarvelClassifier", "VemmetClassifier", "load"]

# The class a model file of each program loads as; any other program's, RuleSetClassifier.
_CLASSES = {"tarvel": TarvelClassifier, "vemmet": VemmetClassifier}


def load(path):
    """The fitted estimator of a model file: TarvelClassifier or VemmetClassifier after the
    program that learnt it, its parameters from the options recorded."""
    with open(path, encoding="utf-8") as f:
        model = _core.Model.from_json(f.read())
    if model.program not in _core.programs.values():
        raise ValueError(f"{path}: a model of {model.program!r}, which no objective learns.")
    return _CLASSES.get(model.program, RuleSetClassifier)._from_model(model)
