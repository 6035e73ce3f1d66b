"""What a person looks at: the fitted model's rule table as HTML (its view in a notebook) and
a plot of the rows each rule covers. matplotlib is imported only when a plot is drawn, so the
package works without it."""

import html

import numpy as np


def rules_html(estimator) -> str:
    """The full rule table of a fitted estimator as an HTML table: each rule's conditions,
    the training positives and negatives it covers, the share of the training rows it covers
    and its precision, under a line that says what a row is predicted."""
    training = estimator._document["training"]
    total = sum(training.values())
    positive = estimator.classes_[estimator._positive_index]
    negative = estimator.classes_[1 - estimator._positive_index]
    rows = []
    for rule in estimator.rules_.itertuples():
        conditions = "<br>".join(f"<code>{html.escape(c)}</code>" for c in rule.literals)
        coverage = (rule.positives + rule.negatives) / total if total > 0 else np.nan
        rows.append(
            f"<tr><td>{rule.rule}</td><td style=\"text-align:left\">{conditions}</td>"
            f"<td>{rule.positives:g}</td><td>{rule.negatives:g}</td>"
            f"<td>{coverage:.4f}</td><td>{rule.precision:.4f}</td></tr>")
    head = "".join(f"<th>{h}</th>" for h in (
        "rule", "conditions", "training positives", "training negatives", "coverage",
        "precision"))
    name = html.escape(type(estimator).__name__)
    return (f"<div><p><b>{name}</b>: {len(rows)} rules. A row is predicted "
            f"<b>{html.escape(str(positive))}</b> when it meets every condition of a rule, "
            f"<b>{html.escape(str(negative))}</b> otherwise.</p>"
            f"<table><thead><tr>{head}</tr></thead><tbody>{''.join(rows)}</tbody></table></div>")


def plot_rules(estimator, X=None, y=None, ax=None):
    """Horizontal bars, one group per rule: the training positives and negatives it covers
    and, given X and y, the same on those rows. Returns the matplotlib Axes."""
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError("plot_rules needs matplotlib (Debian: apt-get install "
                          "python3-matplotlib; elsewhere: pip install matplotlib).") from None
    rules = estimator.rules_
    sets = [("training", rules["positives"].to_numpy(), rules["negatives"].to_numpy())]
    if X is not None and y is not None:
        report = estimator.rule_report(X, y)
        sets.append(("test", report["pos"].to_numpy(), report["neg"].to_numpy()))
    if ax is None:
        _, ax = plt.subplots(figsize=(8, 1 + 0.5 * len(rules) * len(sets)))
    height = 0.8 / len(sets)
    at = np.arange(len(rules))
    for k, (name, pos, neg) in enumerate(sets):
        y_at = at + k * height
        shade = 1.0 if k == 0 else 0.55
        ax.barh(y_at, pos, height, color=(0.17, 0.63, 0.17, shade),
                label=f"{name} positives")
        ax.barh(y_at, neg, height, left=pos, color=(0.84, 0.15, 0.16, shade),
                label=f"{name} negatives")
    ax.set_yticks(at + height * (len(sets) - 1) / 2)
    ax.set_yticklabels([_short(f"{r.rule}: {r.text}") for r in rules.itertuples()])
    ax.invert_yaxis()
    ax.set_xlabel("rows covered")
    ax.legend(loc="lower right")
    return ax


def _short(text, width=45):
    return text if len(text) <= width else text[:width - 1] + "…"
