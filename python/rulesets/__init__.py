"""Interpretable rule sets as scikit-learn classifiers.

TarvelClassifier (coverage objective, the tarvel program) and VemmetClassifier (F1, the vemmet
program) learn an OR of at most max_rules rules, each an AND of conditions on the columns,
from a pandas DataFrame of raw columns; RuleSetClassifier learns with the objective its
``objective`` parameter names ('coverage', 'f1' or 'balanced', balanced accuracy: the balacc
program). load(path) reads a model file that the programs (-save) or save() wrote.
"""

from ._classifiers import TarvelClassifier, VemmetClassifier
from ._objective import RuleSetClassifier
from ._version import __version__
from . import _core

__all__ = ["RuleSetClassifier", "TarvelClassifier", "VemmetClassifier", "load", "__version__"]

# The class a model file of each program loads as; any other program's, RuleSetClassifier.
_CLASSES = {"tarvel": TarvelClassifier, "vemmet": VemmetClassifier}


def load(path):
    """The fitted estimator of a model file: TarvelClassifier or VemmetClassifier after the
    program that learnt it (RuleSetClassifier for balacc's, with its objective), its
    parameters from the options recorded.

    Parameters
    ----------
    path : str or os.PathLike
        A model file that the programs (-save, -o json) or save() wrote.

    Raises
    ------
    ValueError
        When the file is not a model file, or holds a value that neither the programs nor a
        learning would have written (an option no command line takes, a negative count, ...):
        "bad model file: FIELD: what is wrong", one line, as rulemodel says it.
    """
    with open(path, encoding="utf-8") as f:
        model = _core.Model.from_json(f.read())
    if model.program not in _core.programs.values():
        raise ValueError(f"{path}: a model of {model.program!r}, which no objective learns.")
    return _CLASSES.get(model.program, RuleSetClassifier)._from_model(model)
