"""TarvelClassifier and VemmetClassifier: the parameters of each program, under Python names,
with the programs' defaults except where a good model without tuning needs others: a
DataFrame is a raw table, so it is binarised (bins=10, cuts='ranked': up to 10 cuts per
numeric column, placed where the class changes), TarvelClassifier chooses its
complexity penalty and negative weight by cross-validation on a sample of 1000 rows
(cv=5, cv_sample=1000, select='best') and VemmetClassifier its rule budget (cv=5,
cv_sample=1000, the fewest literals within one standard error), since no fixed penalty or
budget suits tables of every size;
the positive class is the rarer one. The names and defaults are those of the library's
option table (``_core.option_table``), which the tests check them against."""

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
    select (-select: which setting of cv's grid wins, 'best' (the best mean), '1se' (the
    fewest literals within one standard error of it) or a margin such as '0.5se'),
    na_values (-na), numeric, categorical, ignore (lists of column names), positive_class
    (the class the rules describe; None: the class that weighs less, then the one of fewer
    training rows, the later one in sorted order on a tie; fitted as positive_class_),
    class_weight (None, 'balanced' or a dict from class to weight, as scikit-learn's
    estimators take it: each row weighs its class's weight times its sample_weight;
    'balanced' gives the classes the same total weight, which rare positives need),
    multiclass (-multiclass: a rule set for every class, 'each'
    (every class against all the others, the firing rule of the best smoothed training
    precision deciding) or 'ordered' (from the rarest class to the most frequent, each
    against the classes after it on the rows not yet covered, the first firing rule
    deciding); None: 'each' for three classes or more, one rule set for two), n_jobs (-p;
    None: one thread, unless a joblib.parallel_backend context sets n_jobs; -1: every CPU
    the process may use), random_state, verbose (0: warnings only; the lines go to
    sys.stderr).

    The defaults that differ from tarvel's: bins=10, cuts='ranked', cv=5, cv_sample=1000 and
    select='best' (measured best on the benchmark tables without tuning, at a few seconds of
    CPU on a table of 30,000 rows; cv=0 learns once with complexity and neg as given).
    walk, beam_width, warm_heuristic, max_children and multiclass default to None, the
    program's default ('dfs', 64, 0, 0 and by the label): the model file records them only
    when they are set, even to that value, as the program records its options only when
    they are given.
    """

    _program = "tarvel"
    _parameters = _COVERAGE

    def __init__(self, max_rules=16, *, pos=1.0, neg=1.0, complexity=0.1, diversity=0.1,
                 time_limit=1.0, budget=None, exact_depth=0, cache_warming=0, walk=None,
                 beam_width=None, warm_heuristic=None, max_children=None, exact_max_size=0,
                 random_optimization=0, bins=10, cuts="ranked", negate=False, cv=5,
                 cv_sample=1000, metric="accuracy", select="best", na_values=None,
                 numeric=None, categorical=None, ignore=None, positive_class=None,
                 multiclass=None, class_weight=None, n_jobs=None, random_state=None, verbose=0):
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


class VemmetClassifier(_RuleSetClassifier):
    """Rule sets that maximise F1 on the training rows (vemmet); pos, neg, complexity and
    diversity only enter the printed objective value.

    Parameters are vemmet's options: max_rules (-k), local_search_iter (-iter), factor
    (-fac), time_limit, budget, exact_max_size (-b), random_optimization (-r), and the
    table, cross-validation, class and run parameters of TarvelClassifier, with vemmet's own
    defaults except bins=10, cuts='ranked', cv=5 and cv_sample=1000: bins, cuts, negate, cv
    (the folds that choose max_rules among 2, 4, 8, 16 and 32; 0: learn once with
    max_rules), cv_sample, select (None: the program's '1se', the fewest literals within one
    standard error of the best mean, recorded in the model file only when set),
    metric, na_values, numeric, categorical, ignore, multiclass (recorded only when set),
    positive_class, class_weight, n_jobs (None: one thread, as for TarvelClassifier, not vemmet's default 8),
    random_state and verbose.
    """

    _program = "vemmet"
    _parameters = _F1

    def __init__(self, max_rules=32, *, pos=1.0, neg=1.0, complexity=0.1, diversity=0.1,
                 time_limit=1.0, budget=None, local_search_iter=0, factor=0.0,
                 exact_max_size=0, random_optimization=0, bins=10, cuts="ranked",
                 negate=False, cv=5, cv_sample=1000, metric="accuracy", select=None,
                 na_values=None,
                 numeric=None, categorical=None, ignore=None, positive_class=None,
                 multiclass=None, class_weight=None, n_jobs=None, random_state=None, verbose=0):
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
