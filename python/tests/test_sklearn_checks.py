"""scikit-learn's own estimator checks, on both classifiers. The checks that cannot hold for
a binary rule learner are declared where scikit-learn reads them (_more_tags up to 1.5,
expected_failed_checks from 1.6); a check that unexpectedly passes reports XPASS."""

import inspect

from sklearn.utils.estimator_checks import parametrize_with_checks

import rulesets
from rulesets._estimator import _expected_failed_checks

# Small and quick: the checks fit dozens of times on tables of a few dozen rows. Tarvel's
# fits cross-validate, as by default; vemmet's learn once with its max_rules, since its grid
# would try other rule budgets in place of it, through the same code.
ESTIMATORS = [rulesets.TarvelClassifier(max_rules=4, n_jobs=1, time_limit=0.5),
              rulesets.VemmetClassifier(max_rules=4, n_jobs=1, time_limit=0.5, random_state=0,
                                        cv=0),
              rulesets.RuleSetClassifier("balanced", max_rules=4, n_jobs=1, time_limit=0.5)]

if "expected_failed_checks" in inspect.signature(parametrize_with_checks).parameters:
    checks = parametrize_with_checks(ESTIMATORS, expected_failed_checks=_expected_failed_checks)
else:
    checks = parametrize_with_checks(ESTIMATORS)


@checks
def test_scikit_learn_check(estimator, check):
    check(estimator)
