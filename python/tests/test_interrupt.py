"""Ctrl-C stops a fit: a process fitting a long learning and sent SIGINT ends with
KeyboardInterrupt, long before the learning would have ended on its own."""

import signal
import subprocess
import sys
import textwrap
import time

SLOW_FIT = textwrap.dedent("""
    import numpy as np, pandas as pd, rulesets
    rng = np.random.default_rng(0)
    X = pd.DataFrame(rng.random((20000, 30)), columns=[f"c{j}" for j in range(30)])
    y = rng.random(20000) < 0.5
    print("fitting", flush=True)
    # Noise to learn 500 rules from, each search up to a minute: hours without the budget,
    # which ends it anyway, should the interrupt not.
    rulesets.TarvelClassifier(max_rules=500, time_limit=60, exact_depth=4, bins=10, n_jobs=1,
                              budget=120).fit(X, y)
    print("finished", flush=True)
""")


def test_sigint_ends_a_fit_with_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", SLOW_FIT], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "fitting"
    time.sleep(1)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=300)
    assert "KeyboardInterrupt" in err
    assert "finished" not in out
    assert child.returncode != 0
