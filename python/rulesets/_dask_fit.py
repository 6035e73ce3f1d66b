"""Learning a rule set from a Dask DataFrame whose rows no one machine holds.

The encoding of the whole table is learnt from the partitions' summaries, merged on the
workers (``_dask_encoding``: one round trip, the encoding a fit in memory would make). Every
partition then becomes a shard on the worker that holds it (its rows encoded with that
encoding, kept as feature bitmaps; one round trip). The driver then
runs the learner's loops, distorted greedy, greedy and local search, asking one thing per
step: the best rule to add to a rule set. It holds only itemsets and count vectors:

1. every shard searches its own rows (the library's own search, against the rule set the
   request carries) and proposes its best candidates with the bound on what it left out;
2. every shard counts the union of the proposals exactly; the driver sums the counts, which
   add up over rows, and values them with the objective's own gain;
3. with the exact search (``exact_depth``), a candidate that no shard proposed gains at most
   the sum of the shards' bounds, since each shard counts 1/P of a rule's length term. When
   the best counted gain reaches that sum (the certificate), the choice is the one a search
   of the whole table makes; otherwise every shard returns every candidate whose gain on its
   rows reaches best/P, which any candidate that could win must do on some shard, and the
   step is exact again after one more count (the repair).

After the loops, the post refinement: every shard returns which itemsets of the pool (every
itemset counted during the fit) cover each of its rows, grouped into patterns with their
weights by class (one round trip); the driver reselects among the pool over those exact
counts with the library's own procedures, adopting a better set and polishing it with greedy
and local search, as one machine does.

With the heuristic alone (``exact_depth=0``, and vemmet, which has no exact search) the
counts and the choice among the shards' proposals are exact, but a rule no shard's
heuristic proposes is not found. F1's gain is a ratio, which does not add up over
partitions: each shard's heuristic proposes by the F1 of its own rows, and the driver values
the proposals with F1's gain of the summed counts.

Tasks are stateless (each carries the rule set so far) and shards pickle to bytes, so a task
that Dask runs again, or a shard it moves or rebuilds from its partition after losing a
worker, gives the same answer; a failure Dask cannot recover fails the fit with an error
naming the stage, never with a different model.
"""

import json
import sys
import time
import warnings

import numpy as np
import pandas as pd

from . import _core
from ._columns import unique_name
from ._dask_encoding import fit_encoding

# The candidates each shard proposes in a step: enough that the certificate holds on most
# steps, few enough that counting their union stays cheap.
KEEP = 16


def is_dask_collection(X) -> bool:
    """Whether X is a Dask DataFrame (the classifiers then learn through this module and
    apply partition by partition: _dask_predict)."""
    # Only a Dask object makes the package import Dask, which takes a while.
    if not type(X).__module__.startswith("dask."):
        return False
    import dask.dataframe as dd
    return isinstance(X, dd.DataFrame)


class _LabelLayout:
    """How a partition's rows become the library's columns: the label column's name and
    class texts, the weight column's name and each class's weight (from class_weight)."""

    def __init__(self, classes, texts, label, weight, by_class):
        self.classes = classes
        self.texts = texts
        self.label = label
        self.weight = weight
        self.by_class = by_class


def _partition_columns(X, y, sample_weight, layout):
    from ._estimator import _table, _weights
    names, columns, n_rows = _table(X)
    y = np.asarray(y)
    codes = np.searchsorted(layout.classes, y)
    codes = np.minimum(codes, len(layout.classes) - 1)
    if len(y) != n_rows or not (layout.classes[codes] == y).all():
        raise ValueError("a partition of y holds a class that the whole of y does not, or "
                         "has another length than its partition of X.")
    names.append(layout.label)
    columns.append((np.ascontiguousarray(codes, dtype=np.int32), layout.texts))
    if layout.weight:
        weights = np.ones(n_rows) if sample_weight is None else _weights(sample_weight, n_rows)
        if layout.by_class is not None:
            weights = weights * layout.by_class[codes]
        names.append(layout.weight)
        columns.append(np.ascontiguousarray(weights, dtype=np.float64))
    return names, columns


def _make_shard(X, y, sample_weight, encoding, layout):
    if len(X) == 0:
        return _core.Shard.empty(encoding)
    names, columns = _partition_columns(X, y, sample_weight, layout)
    return _core.Shard.encode(encoding, names, columns)


def _shard_stats(shard):
    return shard.records, shard.pos_weight, shard.neg_weight, shard.memory_bytes


def _propose(shard, objective, settings, seed, classes, rules, scale, shards, keep, threshold,
             warms):
    propose = getattr(_core, "shard_propose_" + objective)
    return propose(shard, settings, seed, classes, rules, scale, shards, keep, threshold, warms)


def _count(shard, rules, itemsets):
    return _core.shard_count(shard, rules, itemsets)


def _counts_among_others(shard, rules):
    """Each rule's counts against the others, and the weights the others cover together
    (what the empty itemset counts as covered)."""
    rows = []
    for i, rule in enumerate(rules):
        others = rules[:i] + rules[i + 1:]
        rows.append(_core.shard_count(shard, others, [rule, []]))
    return np.array(rows).reshape(len(rules), 2, 4)


def _patterns(shard, pool):
    return _core.shard_patterns(shard, pool)


def _describe(shard, rules):
    return _core.shard_describe(shard, rules)


class _Driver:
    """The learner's loops over the shards, with the round trips and certificates counted."""

    def __init__(self, client, shards, objective, settings, seed, classes, plan, verbose):
        self.client = client
        self.shards = shards
        self.objective = objective
        self.settings = settings
        self.seed = seed
        self.classes = classes
        self.plan = plan
        self.verbose = verbose
        # The budget bounds the learning from the driver's first step (the encoding and the
        # shards are made before).
        budget = plan["budget"]
        self.deadline = time.monotonic() + budget if budget > 0 else float("inf")
        self.budget_warned = False
        self.round_trips = 0
        self.certified = 0
        self.repaired = 0
        self.unproven = 0
        # Every itemset counted during the fit: the pool the post refinement reselects from.
        self.pool = set()
        self.refine_round_trips = 0
        self.refined = 0

    # ---- round trips ----------------------------------------------------------------------

    def gather(self, stage, function, *args):
        """function(shard, *args) on every shard, gathered: one round trip."""
        self.round_trips += 1
        futures = [self.client.submit(function, shard, *args, pure=False)
                   for shard in self.shards]
        try:
            return self.client.gather(futures)
        except Exception as error:
            raise RuntimeError(f"learning on the Dask cluster failed while {stage}: "
                               f"{type(error).__name__}: {error}") from error

    def spent(self, stage):
        """True once the run's budget is spent; the first time, a warning names the stage
        that stops, as the one-machine learner's log does."""
        if time.monotonic() < self.deadline:
            return False
        if not self.budget_warned:
            self.budget_warned = True
            warnings.warn(f"Run budget reached in {stage}: the rules found so far are kept, "
                          "the rest of the learning is skipped.", UserWarning, stacklevel=2)
        return True

    def log(self, line):
        if self.verbose >= 1:
            print(line, file=sys.stderr)

    # ---- one step -------------------------------------------------------------------------

    def gains(self, scale, counts, itemsets, covered=(0.0, 0.0), others=None):
        gains = getattr(_core, "cluster_gains_" + self.objective)
        return gains(self.settings, self.classes, scale, counts, [len(s) for s in itemsets],
                     covered, others)

    def propose(self, rules, scale, warms, threshold):
        return self.gather("proposing candidates", _propose, self.objective, self.settings,
                           self.seed, self.classes, rules, scale, len(self.shards), KEEP,
                           threshold, warms)

    def counted(self, rules, itemsets):
        """The summed counts of the itemsets, and the weights the rules cover (positive,
        negative), which the empty itemset, counted last, gives."""
        parts = self.gather("counting candidates", _count, rules, itemsets + [[]])
        summed = np.sum(parts, axis=0)
        return np.ascontiguousarray(summed[:-1]), (summed[-1][2], summed[-1][3])

    def best_rule(self, rules, scale, warms=()):
        """The best itemset to add to rules and its gain on the whole table (None when no
        shard proposed any), and whether the choice is proven exact."""
        proposals = self.propose(rules, scale, list(warms), None)
        union = sorted({tuple(s) for p in proposals for s in p[0]})
        itemsets = [list(s) for s in union]
        if not itemsets:
            return None, None, "none"
        counts, covered = self.counted(rules, itemsets)
        self.pool.update(union)
        gains = self.gains(scale, counts, itemsets, covered)
        best, gain = self._choose(itemsets, gains)
        if not all(p[3] for p in proposals):
            self.unproven += 1
            return best, gain, "heuristic"
        bound = sum(p[2] for p in proposals)
        if self._meets(gain, bound):
            self.certified += 1
            return best, gain, "met"
        # Any candidate that beats the best counted gain reaches best/P on some shard.
        threshold = max(gain, 0.0) / len(self.shards)
        repairs = self.propose(rules, scale, list(warms), threshold)
        more = sorted({tuple(s) for p in repairs for s in p[0]} - set(union))
        if more:
            extra = [list(s) for s in more]
            itemsets += extra
            counts, covered = self.counted(rules, extra)
            self.pool.update(more)
            gains = list(gains) + list(self.gains(scale, counts, extra, covered))
            best, gain = self._choose(itemsets, gains)
        if all(p[3] for p in repairs):
            self.repaired += 1
            return best, gain, "repaired"
        self.unproven += 1
        return best, gain, "unproven"

    @staticmethod
    def _meets(gain, bound):
        # The sums of floating-point gains over shards round; a bound within that rounding
        # of the best gain is not taken as met.
        # A sum of 0 says that no shard has a candidate left out that gains anything.
        slack = 1e-9 * max(1.0, abs(gain), abs(bound))
        return bound <= 0 or max(gain, 0.0) >= bound + slack

    @staticmethod
    def _choose(itemsets, gains):
        """The itemset of the highest gain; equal gains go to the shorter, then the smaller
        itemset, whatever the partitioning."""
        order = min(range(len(itemsets)),
                    key=lambda i: (-gains[i], len(itemsets[i]), itemsets[i]))
        return itemsets[order], gains[order]

    def step(self, name, i, total, rules, scale, warms=()):
        """One search, logged; returns (offer, itemset) where offer is "rule", "nothing",
        "no gain" or "empty itemset", as the one-machine loop reads a search's result."""
        before = self.round_trips
        itemset, gain, certificate = self.best_rule(rules, scale, warms)
        if itemset is None:
            offer = "nothing"
        elif gain <= 0:
            offer = "no gain"
        elif not itemset:
            offer = "empty itemset"
        else:
            offer = "rule"
        shown = "-" if itemset is None else str(itemset)
        shown_gain = "-" if gain is None else f"{gain:.4f}"
        self.log(f"---> [Dask {name}] iter={i}/{total} itemset={shown} gain={shown_gain} "
                 f"offer={offer} round_trips={self.round_trips - before} "
                 f"certificate={certificate}")
        return offer, itemset

    # ---- the loops ------------------------------------------------------------------------

    def learn(self):
        """The rule set, as the one-machine learner's main loop makes it, sorted by gain."""
        rules = self.distorted_greedy()
        self.greedy(rules)
        if not self.plan["local_search_off"]:
            self.local_search(rules)
        rules = self.refine(rules)
        return self.sort_by_gain(rules, descending=True)

    def distorted_greedy(self):
        k = self.plan["max_rules"]
        rules, warm = [], []
        for i in range(k):
            if self.spent("DistortedGreedy"):
                break
            scale = (1.0 - 1.0 / k) ** (k - i - 1)
            offer, itemset = self.step("DistortedGreedy", i, k, rules, scale, warm)
            if offer == "nothing":
                continue
            if offer != "rule":
                warm = [itemset] if offer == "no gain" else []
                continue
            rules.append(itemset)
            warm = []
        return rules

    def greedy(self, rules):
        k = self.plan["max_rules"]
        for i in range(len(rules), k):
            if self.spent("Greedy"):
                break
            offer, itemset = self.step("Greedy", i, k, rules, None)
            if offer != "rule":
                break
            rules.append(itemset)

    def refine(self, rules):
        """The post refinement, as the one-machine learner's: up to refine_passes passes of
        a reselection among the pool on the driver, over the exact counts of the shards'
        coverage patterns (one round trip a pass), adopted when it beats the current rules,
        then polished with greedy and local search over the shards."""
        before = self.round_trips
        value = None
        for _ in range(self.plan["refine_passes"]):
            if self.spent("PostRefine"):
                break
            found, src, value, current = self.reselect(rules)
            self.log(f"---> [PostImprove] obj={value:.4f} src={src}")
            if found is None or not self._beats(value, current):
                value = current
                break
            self.log(f"---> [Post] Found better ruleset: obj={value:.4f} src={src}")
            self.refined += 1
            rules = list(found)
            self.greedy(rules)
            if not self.plan["local_search_off"]:
                self.local_search(rules)
            value = None  # polishing changes the value
        if value is None and self.verbose >= 1:
            value = self.reselect(rules)[3]  # for the log alone: the rules stay
        if value is not None:
            self.log(f"---> [PostEnd] obj={value:.4f}")
        self.refine_round_trips += self.round_trips - before
        return rules

    def reselect(self, rules):
        """The best reselection among the pool and the rules, from the rules: (rules or
        None, procedure, its value, the rules' value), both values on the whole table."""
        pool = [list(s) for s in sorted(self.pool | {tuple(r) for r in rules}) if s]
        patterns = self.gather("counting coverage patterns", _patterns, pool)
        reselect = getattr(_core, "cluster_reselect_" + self.objective)
        return reselect(self.settings, self.seed, self.classes, pool, patterns, rules)

    @staticmethod
    def _beats(value, current):
        # A reselected set of the same rules' value may round a little higher; taking it
        # would repeat the passes for nothing.
        return value > current + 1e-9 * max(1.0, abs(current))

    def sort_by_gain(self, rules, descending):
        """The rules ordered by their gain over the others (ascending: weakest first)."""
        if len(rules) < 2:
            return list(rules)
        parts = self.gather("counting rules among the others", _counts_among_others, rules)
        summed = np.sum(parts, axis=0)
        others = [(row[1][2], row[1][3]) for row in summed]
        gains = self.gains(None, np.ascontiguousarray(summed[:, 0, :]), rules, others=others)
        order = sorted(range(len(rules)), key=lambda i: -gains[i] if descending else gains[i])
        return [rules[i] for i in order]

    def local_search(self, rules):
        for k in range(self.plan["local_search_rounds"]):
            if self.spent("LocalSearch"):
                break
            if None in rules:
                rules[:] = [r for r in rules if r is not None]
                self.greedy(rules)
            rules[:] = self.sort_by_gain(rules, descending=False)
            if not self._improve_one(k, rules):
                break
        rules[:] = [r for r in rules if r is not None]

    def _improve_one(self, k, rules):
        """One walk over the rules, weakest first: the first rule that a better one replaces,
        or that no rule earns anything in place of, changes; True when one did."""
        for i, rule in enumerate(rules):
            others = rules[:i] + rules[i + 1:]
            offer, itemset = self.step("LocalSearch", k, "-", others, None, [rule])
            if offer == "nothing" or offer == "no gain":
                rules[i] = None
                return True
            if offer == "empty itemset":
                continue
            if itemset != rule:
                rules[i] = itemset
                return True
        return False


def fit_dask(estimator, X, y, sample_weight=None):
    """Fits the estimator on a Dask DataFrame X with the labels y (a Dask Series of the same
    partitions) and sample_weight (one too, or None), through the current Dask Client."""
    import dask
    import dask.dataframe as dd
    from distributed import Client
    from ._estimator import _OBJECTIVE_OF, _label_name

    if not isinstance(y, dd.Series) or y.npartitions != X.npartitions:
        raise ValueError("with a Dask DataFrame X, y must be a Dask Series of as many "
                         "partitions.")
    if sample_weight is not None and (not isinstance(sample_weight, dd.Series)
                                      or sample_weight.npartitions != X.npartitions):
        raise ValueError("with a Dask DataFrame X, sample_weight must be a Dask Series of as "
                         "many partitions, or None.")
    if estimator.cv and estimator.cv_sample is None:
        raise ValueError("a cross-validation of a Dask DataFrame runs on a sample of its "
                         "rows: set cv_sample (or cv=0).")
    if estimator.multiclass is not None:
        raise ValueError("a fit on a Dask DataFrame learns one rule set for two classes: "
                         "leave multiclass None.")
    try:
        # The driver's client (as_current's, else the latest made), never the one of a
        # worker that this process may host.
        client = Client.current()
    except ValueError:
        raise ValueError("a fit on a Dask DataFrame needs a distributed Client: create one "
                         "(distributed.Client(...)) first.") from None
    objective = _OBJECTIVE_OF[estimator._program]
    settings = estimator._settings()
    plan = getattr(_core, "cluster_plan_" + objective)(settings)
    if plan["exact"] and not plan["gain_sums"]:
        raise ValueError(f"the {objective} objective's gain of a rule does not add up over "
                         "partitions, so its exact search cannot run on a Dask DataFrame.")

    by_label = _label_summary(client, y, _parts(sample_weight, X))
    classes = np.asarray(sorted(by_label))
    if len(classes) != 2:
        raise ValueError(f"a fit on a Dask DataFrame needs two classes in y, not "
                         f"{len(classes)}.")
    estimator.classes_ = classes
    estimator._every_class = False
    rows = np.array([by_label[c][0] for c in classes])
    by_class = _class_weights(estimator.class_weight, classes, rows)
    mass = np.array([by_label[c][1] for c in classes])
    if by_class is not None:
        mass = mass * by_class
    estimator._positive_index = estimator._positive_of(rows, mass)
    estimator.positive_class_ = classes[estimator._positive_index]
    texts = [str(c) for c in classes]

    names = list(X.columns)
    estimator.n_features_in_ = len(names)
    estimator.feature_names_in_ = np.asarray(names, dtype=object)
    estimator._from_file = False
    label = unique_name(_label_name(y), set(names))
    weight = ""
    if sample_weight is not None or by_class is not None:
        weight = unique_name("weight", set(names) | {label})
    settings.update(label=label, positive=texts[estimator._positive_index],
                    weight_column=weight)
    seed = estimator._seed()
    if estimator.cv:
        settings.update(_chosen_on_a_sample(client, estimator, X, y, sample_weight, by_label,
                                            mass[estimator._positive_index], seed))
    layout = _LabelLayout(classes, texts, label, weight, by_class)

    # The encoding's summaries weigh each row as its shard will: sample_weight times its
    # class's weight. The native settings take no class weights, so they go to a copy.
    weighing = settings if by_class is None else dict(
        settings, class_weights=dict(zip(texts, by_class.tolist())))
    notes = []
    encoding = fit_encoding(client, X, y, sample_weight, weighing, notes=notes)
    estimator._warn(notes, stacklevel=4)  # at fit's caller, as a fit in memory warns
    make = dask.delayed(_make_shard, pure=True)
    shards = client.compute([make(xp, yp, wp, encoding, layout) for xp, yp, wp
                             in zip(X.to_delayed(), y.to_delayed(), _parts(sample_weight, X))])
    driver = _Driver(client, shards, objective, settings, seed, None, plan,
                     int(estimator.verbose))
    stats = driver.gather("encoding the partitions", _shard_stats)
    records = sum(s[0] for s in stats)
    shard_bytes = sum(s[3] for s in stats)
    driver.classes = (sum(s[1] for s in stats), sum(s[2] for s in stats))
    driver.log(f"---> [Dask] shards={len(shards)} records={records} bytes={shard_bytes} "
               f"({shard_bytes / max(records, 1):.2f} a record)")

    rules = driver.learn() if driver.classes[0] > 0 else []
    text = _model_text(driver, encoding, rules)
    driver.log(f"---> [Dask] rules={len(rules)} round_trips={driver.round_trips} "
               f"certificates met={driver.certified} repaired={driver.repaired} "
               f"unproven={driver.unproven}")
    estimator.dask_stats_ = {"round_trips": driver.round_trips, "certified": driver.certified,
                             "repaired": driver.repaired, "unproven": driver.unproven,
                             "refine_round_trips": driver.refine_round_trips,
                             "refined": driver.refined,
                             "shards": len(shards), "records": records,
                             "bytes_per_record": shard_bytes / max(records, 1)}
    estimator._set_model(_core.Model.from_json(text))
    return estimator


def _chosen_on_a_sample(client, estimator, X, y, sample_weight, by_label, positive_weight,
                        seed):
    """The settings the estimator's cross-validation chooses on a sample of about cv_sample
    rows of the table (the only rows that reach the driver; one round trip), as settings of
    a learning without it: a complexity penalty relative to the positive weight is scaled
    from the sample's to the whole table's, as the one-machine choice on a sample is."""
    import dask
    from sklearn.base import clone
    total = sum(r for r, _ in by_label.values())
    # Each class keeps at least two rows per fold, so that rare positives are in every fold.
    rates = {label: min(1.0, max(estimator.cv_sample / total, 2.0 * estimator.cv / r))
             for label, (r, _) in by_label.items()}
    sampled = dask.delayed(_sampled_rows, pure=True)
    parts = client.compute([sampled(xp, yp, wp, rates, seed, i) for i, (xp, yp, wp) in
                            enumerate(zip(X.to_delayed(), y.to_delayed(),
                                          _parts(sample_weight, X)))], sync=True)
    X_s = pd.concat([p[0] for p in parts], ignore_index=True)
    y_s = pd.concat([p[1] for p in parts], ignore_index=True)
    w_s = None if sample_weight is None else np.concatenate([p[2] for p in parts])
    probe = clone(estimator).set_params(cv_sample=None, verbose=0)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the sample's own warnings say nothing of the table
        probe.fit(X_s, y_s, w_s)
    document = json.loads(probe.model_.json())
    selection = document["selection"]
    setting = selection["settings"][selection["chosen"]]["setting"]
    options = probe.model_.options()
    by_flag = {o["flag"]: o for o in estimator._parameters.values()}
    chosen = {"cv_folds": 0}
    for word in setting.split():
        if not word.startswith("-") or word[1:] not in by_flag:
            continue
        flag = word[1:]
        value = options[flag]
        if flag == "complex" and "×pos" in setting:
            t = document["training"]
            value *= positive_weight / max(t["true_positives"] + t["false_negatives"], 1e-300)
        chosen[by_flag[flag]["field"]] = value
    return chosen


def _sampled_rows(X, y, sample_weight, rates, seed, index):
    """A partition's rows kept at the rate of their label, drawn from a generator seeded by
    the fit's seed and the partition's place, so that a task run again draws the same."""
    from ._estimator import _weights
    labels = np.asarray(y)
    rate = np.array([rates[label] for label in labels]) if len(labels) else np.zeros(0)
    keep = np.random.default_rng([seed, index]).random(len(labels)) < rate
    weights = None if sample_weight is None else _weights(sample_weight, len(labels))[keep]
    return (X.iloc[keep].reset_index(drop=True), pd.Series(labels[keep], name=y.name),
            weights)


def _label_summary(client, y, weights):
    """The rows and the weight of each label of y (weights: sample_weight's partitions, or
    None for each): label -> (rows, weight); one round trip."""
    import dask
    counted = dask.delayed(_class_rows, pure=True)
    parts = client.compute([counted(yp, wp) for yp, wp in zip(y.to_delayed(), weights)],
                           sync=True)
    by_label = {}
    for part in parts:
        for label, (r, w) in part.items():
            before = by_label.get(label, (0.0, 0.0))
            by_label[label] = (before[0] + r, before[1] + w)
    return by_label


def _model_text(driver, encoding, rules):
    """The model file of the rules, from the shards' descriptions summed."""
    described = driver.gather("describing the rules", _describe, rules)
    summed = [tuple(_summed([d["rules"][i][part] for d in described]) for part in range(4))
              for i in range(len(rules))]
    training = _summed([d["training"] for d in described])
    model_text = getattr(_core, "cluster_model_" + driver.objective)
    return model_text(driver.settings, driver.classes, encoding, rules, summed, training)


def _summed(values):
    """Numbers or equal-length lists summed elementwise, in shard order."""
    first = values[0]
    if isinstance(first, (list, tuple)):
        return [float(sum(v[i] for v in values)) for i in range(len(first))]
    return float(sum(values))


def _class_weights(class_weight, classes, rows):
    """Each class's weight from class_weight (None: none), as scikit-learn's
    compute_class_weight gives them from the class counts (rows)."""
    if class_weight is None:
        return None
    if isinstance(class_weight, str) and class_weight == "balanced":
        return rows.sum() / (len(rows) * rows)
    if isinstance(class_weight, dict):
        return np.array([float(class_weight.get(c, 1.0)) for c in classes])
    raise ValueError(f"class_weight must be None, 'balanced' or a dict from class to weight, "
                     f"not {class_weight!r}.")


def _parts(sample_weight, X):
    """The partitions of sample_weight as delayed values, or None for each of X's."""
    return sample_weight.to_delayed() if sample_weight is not None else [None] * X.npartitions


def _class_rows(y, sample_weight):
    """The rows and the weight of each label in a partition of y: label -> (rows, weight)."""
    from ._estimator import _weights
    y = pd.Series(np.asarray(y))
    weights = (np.ones(len(y)) if sample_weight is None
               else _weights(sample_weight, len(y)))
    frame = pd.DataFrame({"y": y, "rows": 1.0, "w": weights}).groupby("y").sum()
    return {label: (float(r), float(w))
            for label, r, w in zip(frame.index, frame["rows"], frame["w"])}
