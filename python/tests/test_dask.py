"""Model selection across processes: scikit-learn's GridSearchCV through joblib's Dask
backend on a local cluster of two worker processes."""

import pytest

distributed = pytest.importorskip("distributed")

import joblib
from sklearn.model_selection import GridSearchCV, cross_val_score

import rulesets


def test_grid_search_on_a_local_dask_cluster(votes):
    X, y = votes
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        search = GridSearchCV(rulesets.TarvelClassifier(n_jobs=1, time_limit=0.5),
                              {"max_rules": [1, 2, 4]}, cv=3)
        with joblib.parallel_backend("dask"):
            search.fit(X, y)
            scores = cross_val_score(rulesets.VemmetClassifier(max_rules=3, n_jobs=1,
                                                               random_state=0), X, y, cv=3)
    assert search.best_params_["max_rules"] in (1, 2, 4)
    assert search.best_score_ > 0.9
    assert len(search.best_estimator_.rules_) <= search.best_params_["max_rules"]
    assert scores.min() > 0.8
