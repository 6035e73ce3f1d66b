"""What a person looks at: the fitted model's rule table as HTML (its view in a notebook) and
a plot of the rows each rule covers. matplotlib is imported only when a plot is drawn, so the
package works without it."""

import html

import numpy as np


def rules_html(estimator) -> str:
    """The full rule table of a fitted estimator as an HTML table: each rule's conditions,
    the training positives and negatives it covers, the share of the training rows it covers
    and its precision, under a line that says what a row is predicted. With several classes
    each rule's class too, the rules class after class in the order the model applies them
    (a rule's positives are the rows of its class)."""
    document = estimator._document
    several = "classes" in document
    if several:
        total = sum(c["rows"] for c in document["classes"]["list"])
    else:
        total = sum(document["training"].values())
    rows = []
    for rule, of_class in zip(estimator.rules_.itertuples(), estimator.rules_["class"]):
        conditions = "<br>".join(f"<code>{html.escape(c)}</code>" for c in rule.literals)
        coverage = (rule.positives + rule.negatives) / total if total > 0 else np.nan
        label = f"<td>{html.escape(str(of_class))}</td>" if several else ""
        rows.append(
            f"<tr><td>{rule.rule}</td>{label}<td style=\"text-align:left\">{conditions}</td>"
            f"<td>{rule.positives:g}</td><td>{rule.negatives:g}</td>"
            f"<td>{coverage:.4f}</td><td>{rule.precision:.4f}</td></tr>")
    head = "".join(f"<th>{h}</th>" for h in (
        ("rule",) + (("class",) if several else ()) + (
            "conditions", "training positives", "training negatives", "coverage",
            "precision")))
    name = html.escape(type(estimator).__name__)
    return (f"<div><p><b>{name}</b>: {len(rows)} rules. {_decision_words(estimator)}</p>"
            f"<table><thead><tr>{head}</tr></thead><tbody>{''.join(rows)}</tbody></table></div>")


def _decision_words(estimator):
    """What a row is predicted, in words, for the line above the rule table."""
    document = estimator._document
    if "classes" not in document:
        positive = estimator.classes_[estimator._positive_index]
        negative = estimator.classes_[1 - estimator._positive_index]
        return (f"A row is predicted <b>{html.escape(str(positive))}</b> when it meets every "
                f"condition of a rule, <b>{html.escape(str(negative))}</b> otherwise.")
    classes = document["classes"]
    listed = [c["label"] for c in classes["list"]]
    default = estimator.classes_[estimator._class_positions[listed.index(classes["default"])]]
    chosen = ("the first rule it meets, in the order listed"
              if classes["order"] == "ordered" else
              "the rule it meets with the highest smoothed training precision "
              "(pos+1)/(pos+neg+2), ties to the class listed first")
    return (f"A row is predicted the class of {chosen}; <b>{html.escape(str(default))}</b> "
            "where it meets none.")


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
    # With several classes a rule is named with its class.
    several = estimator._positive_index is None
    ax.set_yticklabels([_short(f"{r.rule} {c}: {r.text}" if several else f"{r.rule}: {r.text}")
                        for r, c in zip(rules.itertuples(), rules["class"])])
    ax.invert_yaxis()
    ax.set_xlabel("rows covered")
    ax.legend(loc="lower right")
    return ax


def _short(text, width=45):
    return text if len(text) <= width else text[:width - 1] + "…"
