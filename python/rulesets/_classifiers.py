"""TarvelClassifier and VemmetClassifier: the parameters of each program, under Python names,
with the programs' defaults (except bins: a DataFrame is a raw table, so it is binarised)."""

from ._estimator import _COVERAGE, _F1, _RuleSetClassifier


class TarvelClassifier(_RuleSetClassifier):
    """Rule sets that maximise coverage: the weight of the positives covered, less ``neg``
    per covered negative, ``diversity`` per positive covered more than once and
    ``complexity`` per literal, with ``pos`` as the gain of a covered positive (tarvel).

    Parameters are tarvel's options: max_rules (-k), pos, neg, complexity (-complex),
    diversity (-diverse), time_limit (-t, seconds per rule search), budget (-budget, seconds
    for the whole learning, None: none), exact_depth (-e), cache_warming (-c), walk (-walk,
    with exact_depth: the order of the exact search, 'dfs' (fastest), 'bfs' (shorter
    itemsets first), 'best' (the most promising first) or 'beam' (only the beam_width most
    promising of each length; may miss the best rule); it matters when time_limit cuts
    searches short), beam_width (-beam-width, with walk='beam': the itemsets of each
    length the beam keeps), warm_heuristic (-warm-heuristic, with exact_depth: non-zero
    starts each exact search from the heuristic's itemsets, which can pay on deep searches),
    max_children (-max-children, with exact_depth: the exact search visits only this many of
    each itemset's most promising extensions, 0: all; fast on deep searches, may miss the
    best rule),
    exact_max_size (-b), random_optimization (-r), bins, cuts
    ('quantile', 'label', 'auto'), negate, cv (-cv folds, 0: none), cv_sample (-cv-sample:
    the rows a stratified sample for cv's grid takes, 0: every row), metric (-metric),
    na_values (-na), numeric, categorical, ignore (lists of column names), positive_class
    (the class the rules describe; None: the class of fewer training rows, the later one in
    sorted order on a tie; fitted as positive_class_), class_weight (None, 'balanced' or a
    dict from class to weight, as scikit-learn's estimators take it: each row weighs its
    class's weight times its sample_weight; 'balanced' gives both classes the same total
    weight, which rare positives need), n_jobs (-p, None: every CPU), random_state, verbose (0:
    warnings only).

    walk, beam_width, warm_heuristic, max_children and cv_sample default to None, the
    program's default ('dfs', 64, 0, 0 and 40000): the model file records them only when they are set, even to that value, as the
    program records its options only when they are given.
    """

    _program = "tarvel"
    _parameters = _COVERAGE

    def __init__(self, max_rules=16, *, pos=1.0, neg=1.0, complexity=0.1, diversity=0.1,
                 time_limit=1.0, budget=None, exact_depth=0, cache_warming=0, walk=None,
                 beam_width=None, warm_heuristic=None, max_children=None, exact_max_size=0,
                 random_optimization=0, bins=5, cuts="quantile", negate=False, cv=0,
                 cv_sample=None, metric="accuracy", na_values=None,
                 numeric=None, categorical=None, ignore=None, positive_class=None,
                 class_weight=None, n_jobs=None, random_state=None, verbose=0):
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
        self.exact_max_size = exact_max_size
        self.random_optimization = random_optimization
        self.bins = bins
        self.cuts = cuts
        self.negate = negate
        self.cv = cv
        self.cv_sample = cv_sample
        self.metric = metric
        self.na_values = na_values
        self.numeric = numeric
        self.categorical = categorical
        self.ignore = ignore
        self.positive_class = positive_class
        self.class_weight = class_weight
        self.n_jobs = n_jobs
        self.random_state = random_state
        self.verbose = verbose


class VemmetClassifier(_RuleSetClassifier):
    """Rule sets that maximise F1 on the training rows (vemmet); pos, neg, complexity and
    diversity only enter the printed objective value.

    Parameters are vemmet's options: max_rules (-k), local_search_iter (-iter), factor
    (-fac), time_limit, budget, exact_max_size (-b), random_optimization (-r), and the
    table, cross-validation and run parameters of TarvelClassifier (cv_sample=None: the
    program's 40000, recorded in the model file only when set). n_jobs=None runs vemmet's
    default 8 threads.
    """

    _program = "vemmet"
    _parameters = _F1

    def __init__(self, max_rules=32, *, pos=1.0, neg=1.0, complexity=0.1, diversity=0.1,
                 time_limit=1.0, budget=None, local_search_iter=0, factor=0.0,
                 exact_max_size=0, random_optimization=0, bins=5, cuts="quantile",
                 negate=False, cv=0, cv_sample=None, metric="accuracy", na_values=None,
                 numeric=None, categorical=None, ignore=None, positive_class=None,
                 class_weight=None, n_jobs=None, random_state=None, verbose=0):
        self.max_rules = max_rules
        self.pos = pos
        self.neg = neg
        self.complexity = complexity
        self.diversity = diversity
        self.time_limit = time_limit
        self.budget = budget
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
        self.na_values = na_values
        self.numeric = numeric
        self.categorical = categorical
        self.ignore = ignore
        self.positive_class = positive_class
        self.class_weight = class_weight
        self.n_jobs = n_jobs
        self.random_state = random_state
        self.verbose = verbose
