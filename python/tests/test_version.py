"""The package's version: the one setup.py installs under is the one the package gives."""

import subprocess
import sys

import rulesets
from conftest import REPO


def test_version_is_the_installed_one():
    setup = REPO / "python" / "setup.py"
    done = subprocess.run([sys.executable, str(setup), "--version"], cwd=setup.parent,
                          capture_output=True, text=True, timeout=60, check=True)
    assert done.stdout.strip().splitlines()[-1] == rulesets.__version__
    assert rulesets.__version__.count(".") == 2
