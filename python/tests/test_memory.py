"""Running out of memory in a fit raises MemoryError naming the stage, and the interpreter
lives on: each fit runs in a child process under an address-space limit a little above what
it already uses, and must end with a whole model or MemoryError, then fit again once the
limit is lifted; a signal (CRoaring dereferencing a failed allocation, glibc aborting for a
thread's thread-local data) fails the test."""

import os
import pathlib
import subprocess
import sys

import pytest

CHILD = r"""
import resource, sys
import numpy as np, pandas as pd
from rulesets import TarvelClassifier

rng = np.random.default_rng(0)
X = pd.DataFrame(rng.normal(size=(20000, 10)), columns=[f"c{i}" for i in range(10)])
y = (X.c0 + X.c1 > 0).astype(int)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
in_use = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (in_use + int(sys.argv[1]) * 2**20, hard))
try:
    TarvelClassifier(max_rules=3, bins=30).fit(X, y)
    print("model")
except MemoryError as error:
    print("MemoryError:", error)
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
TarvelClassifier(max_rules=1).fit(X.iloc[:200], y.iloc[:200])
print("fitted again")
"""

STAGES = ("out of memory while starting the learning thread",
          "out of memory while binarising the table",
          "out of memory while learning the rules")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="RLIMIT_AS and /proc are Linux's")
@pytest.mark.parametrize("headroom_mb", [2, 20, 45, 80, 120, 400])
def test_fit_out_of_memory_raises_memory_error_and_the_interpreter_lives(headroom_mb):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", CHILD, str(headroom_mb)], env=env,
                          capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
    first, again = done.stdout.splitlines()
    # Near the smallest limits numpy's own MemoryError may come first, in the Python code.
    message = first.removeprefix("MemoryError: ")
    assert first == "model" or (first.startswith("MemoryError: ") and (
        message in STAGES or not message.startswith("out of memory"))), first
    assert again == "fitted again"
