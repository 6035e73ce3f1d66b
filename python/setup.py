"""Builds and installs the rulesets package: the native module is built by CMake from the
repository this folder is part of (the same build as the programs', only the module's target),
then copied into the package. Offline, with Debian's packages:

    /usr/bin/python3 -m venv --system-site-packages ENV
    ENV/bin/python -m pip install --no-build-isolation ./python

numpy, pandas and scikit-learn are not declared as requirements, so that pip never goes to
the network for them: Debian's python3-numpy, python3-pandas and python3-sklearn provide them.
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    """The module comes from CMake (target _core); setuptools only puts it in place."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call(["cmake", "-S", str(REPOSITORY), "-B", str(build),
                               "-DCMAKE_BUILD_TYPE=Release", "-DTARVEL_BUILD_TESTS=OFF",
                               f"-DTARVEL_PYTHON={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_core", "-j", jobs])
        built = sorted((build / "python" / "rulesets").glob("_core*.so"))
        if not built:
            raise RuntimeError("CMake built no module: is pybind11-dev installed? "
                               "(the configure step above says why the module was left out)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="rulesets",
    version="0.1.0",
    description="Interpretable rule sets (tarvel and vemmet) as scikit-learn classifiers",
    packages=["rulesets"],
    ext_modules=[Extension("rulesets._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
