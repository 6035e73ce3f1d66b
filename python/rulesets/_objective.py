"""RuleSetClassifier: one estimator for every objective, named by ``objective=`` as
scikit-learn's trees name theirs by ``criterion=``; it learns as that objective's program
does."""

from . import _core
from ._estimator import _OBJECTIVE_OF, _RuleSetClassifier, _options_of

# The parameters of each objective's program, from its option table (balanced accuracy has
# tarvel's options).
_PARAMETERS = {objective: _options_of(program) for objective, program in _core.programs.items()}
# Every parameter of some program, with its default: what a parameter that the chosen
# objective's program lacks must be left at.
_EVERY = {name: row for options in _PARAMETERS.values() for name, row in options.items()}
_UNUSED = {name: row["python_default"] for name, row in _EVERY.items()}


class RuleSetClassifier(_RuleSetClassifier):
    """Rule sets that maximise the objective ``objective`` names:

    - ``'coverage'``: the weight of the positives covered, less ``neg`` per covered negative,
      ``diversity`` per positive covered more than once and ``complexity`` per literal (as
      TarvelClassifier, the tarvel program);
    - ``'f1'``: F1 on the training rows (as VemmetClassifier, the vemmet program);
    - ``'balanced'``: balanced accuracy, TP − (P/N)·FP less ``complexity`` per literal, with
      P and N the weights of the two classes (the balacc program), which does not prefer the
      larger class: pos, neg and diversity only enter the printed objective value.

    The other parameters are those of TarvelClassifier and VemmetClassifier, with the same
    defaults, except max_rules, 16 for every objective. The parameters of the other program
    (exact_depth, cache_warming, walk, beam_width, warm_heuristic and max_children for
    ``'f1'``; local_search_iter and factor for the others) must stay at their defaults.
    """

    # Every parameter, which a model file's options are read into.
    _parameters = _EVERY

    def __init__(self, objective="coverage", *, max_rules=16, pos=1.0, neg=1.0,
                 complexity=0.1, diversity=0.1, time_limit=1.0, budget=None, exact_depth=0,
                 cache_warming=0, walk=None, beam_width=None, warm_heuristic=None,
                 max_children=None, local_search_iter=0, factor=0.0, exact_max_size=0,
                 random_optimization=0, bins=10, cuts="ranked", negate=False, cv=0,
                 cv_sample=None, metric="accuracy", select=None, na_values=None, numeric=None,
                 categorical=None, ignore=None, positive_class=None, multiclass=None,
                 class_weight=None, n_jobs=None, random_state=None, verbose=0):
        self.objective = objective
        self.max_rules = max_rules
        self.pos = pos
        self.neg = neg
        self.complexity = complexity
        self.diversity = diversity
        self.time_limit = time_limit
        self.budget = budget
        self.exact_depth = exact_depth
        self.cache_warming = cache_warming
        self.walk = walk
        self.beam_width = beam_width
        self.warm_heuristic = warm_heuristic
        self.max_children = max_children
        self.local_search_iter = local_search_iter
        self.factor = factor
        self.exact_max_size = exact_max_size
        self.random_optimization = random_optimization
        self.bins = bins
        self.cuts = cuts
        self.negate = negate
        self.cv = cv
        self.cv_sample = cv_sample
        self.metric = metric
        self.select = select
        self.na_values = na_values
        self.numeric = numeric
        self.categorical = categorical
        self.ignore = ignore
        self.positive_class = positive_class
        self.multiclass = multiclass
        self.class_weight = class_weight
        self.n_jobs = n_jobs
        self.random_state = random_state
        self.verbose = verbose

    def fit(self, X, y, sample_weight=None):
        """Learns a rule set as TarvelClassifier.fit does, with the chosen objective's
        program. Returns self."""
        if self.objective not in _PARAMETERS:
            raise ValueError(f"objective must be one of {sorted(_PARAMETERS)}, not "
                             f"{self.objective!r}.")
        self._program = _core.programs[self.objective]
        self._parameters = _PARAMETERS[self.objective]
        for name, unused in _UNUSED.items():
            if name not in self._parameters and getattr(self, name) != unused:
                raise ValueError(f"{name} does not apply to objective={self.objective!r}: "
                                 f"leave it at {unused!r}.")
        return super().fit(X, y, sample_weight)

    @classmethod
    def _from_model(cls, model):
        estimator = super()._from_model(model)
        estimator.objective = _OBJECTIVE_OF[model.program]
        estimator._program = model.program
        estimator._parameters = _PARAMETERS[estimator.objective]
        return estimator
