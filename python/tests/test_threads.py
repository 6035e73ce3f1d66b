"""Fits side by side in one process: each draws from its own generator and logs at its own
verbosity, through Python's sys.stderr; n_jobs follows scikit-learn's convention."""

import contextlib
import io
import re
from concurrent.futures import ThreadPoolExecutor

import joblib
import pytest

import rulesets
from rulesets import _core

from conftest import loans

# Estimators whose rules depend on the draws of the randomised procedures.
RANDOMISED = [
    pytest.param(lambda: rulesets.TarvelClassifier(max_rules=6, random_optimization=1,
                                                   random_state=0, n_jobs=2), id="tarvel"),
    pytest.param(lambda: rulesets.VemmetClassifier(max_rules=6, random_optimization=1,
                                                   random_state=0, n_jobs=2), id="vemmet"),
]


def _table():
    table = loans(n=400, seed=3)
    return table.drop(columns=["decision", "id"]), table["decision"]


@pytest.mark.parametrize("make", RANDOMISED)
def test_concurrent_fits_each_give_the_rules_of_the_fit_alone(make):
    X, y = _table()
    alone = str(make().fit(X, y))
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda _: str(make().fit(X, y)), range(4)))
    assert together == [alone] * 4


@pytest.mark.parametrize("make", RANDOMISED)
def test_the_rules_do_not_depend_on_the_threads(make):
    X, y = _table()
    rules = {n_jobs: str(make().set_params(n_jobs=n_jobs).fit(X, y)) for n_jobs in (1, 2, 4)}
    assert rules[2] == rules[1] and rules[4] == rules[1]


def _logged(fit):
    """What fit() wrote to Python's sys.stderr, without the time stamps."""
    caught = io.StringIO()
    with contextlib.redirect_stderr(caught):
        fit()
    return re.sub(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", "", caught.getvalue(), flags=re.M)


def test_verbose_lines_go_through_sys_stderr():
    X, y = _table()
    log = _logged(lambda: rulesets.TarvelClassifier(max_rules=3, verbose=2).fit(X, y))
    assert "Available #CPU" in log
    assert _logged(lambda: rulesets.TarvelClassifier(max_rules=3, verbose=0).fit(X, y)) == ""


def test_a_quiet_fit_beside_a_verbose_one_logs_none_of_its_lines():
    X, y = _table()
    # Verbose fits beside quiet ones, some cross-validating (whose fold learnings are quiet):
    # every verbose fit logs its stage lines once, no quiet one logs any.
    made = [rulesets.TarvelClassifier(max_rules=3, verbose=1, cv=0),
            rulesets.TarvelClassifier(max_rules=3, verbose=0),
            rulesets.TarvelClassifier(max_rules=3, verbose=0, cv=2),
            rulesets.VemmetClassifier(max_rules=3, verbose=1, cv=0),
            rulesets.VemmetClassifier(max_rules=3, verbose=0, cv=2)]

    def fit_all():
        with ThreadPoolExecutor(max_workers=len(made)) as pool:
            list(pool.map(lambda e: e.fit(X, y), made))

    log = _logged(fit_all)
    assert log.count("Available #CPU") == 2, log
    assert "Cross-validation" not in log


# joblib.parallel_backend takes effect when made, so each case makes its context.
@pytest.mark.parametrize("context, expected", [
    (contextlib.nullcontext, 1),
    (lambda: joblib.parallel_backend("threading", n_jobs=3), 3),
    (lambda: joblib.parallel_backend("threading", n_jobs=-1), _core.logical_cpus()),
])
def test_n_jobs_none_is_one_thread_unless_a_joblib_context_sets_it(context, expected):
    X, y = _table()
    with context():
        log = _logged(lambda: rulesets.TarvelClassifier(max_rules=2, verbose=1).fit(X, y))
    assert f"parallelism = {expected}." in log
    log = _logged(lambda: rulesets.TarvelClassifier(max_rules=2, verbose=1, n_jobs=-1).fit(X, y))
    assert f"Available #CPU = {_core.logical_cpus()}; parallelism = {_core.logical_cpus()}." in log
