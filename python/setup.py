"""Builds and installs the rulesets package: the native module and the programs tarvel,
vemmet, balacc and rulemodel are built by CMake from the repository this folder is part of (the same build
as a checkout's); the module is copied into the package, and the programs go to the
environment's bin folder, beside its python. Offline, with Debian's packages:

    /usr/bin/python3 -m venv --system-site-packages ENV
    ENV/bin/python -m pip install --no-build-isolation ./python

numpy, pandas and scikit-learn are not declared as requirements, so that pip never goes to
the network for them: Debian's python3-numpy, python3-pandas and python3-sklearn provide them.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
REPOSITORY = HERE.parent
PROGRAMS = ("tarvel", "vemmet", "balacc", "rulemodel")
# Where the build puts the programs for install_data, which runs after build_ext; relative
# to this folder, as setuptools wants data files.
PROGRAM_DIR = pathlib.Path("build") / "programs"


def version():
    """The version rulesets/_version.py gives, read as text: importing the package would
    need its native module, which is not built yet."""
    text = (HERE / "rulesets" / "_version.py").read_text(encoding="utf-8")
    return re.search(r'^__version__ = "([^"]+)"$', text, re.MULTILINE).group(1)


class CMakeBuild(build_ext):
    """The module and the programs come from CMake; setuptools only puts them in place."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call(["cmake", "-S", str(REPOSITORY), "-B", str(build),
                               "-DCMAKE_BUILD_TYPE=Release", "-DTARVEL_BUILD_TESTS=OFF",
                               f"-DTARVEL_PYTHON={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_core", *PROGRAMS,
                               "-j", jobs])
        built = sorted((build / "python" / "rulesets").glob("_core*.so"))
        if not built:
            raise RuntimeError("CMake built no module: is pybind11-dev installed? "
                               "(the configure step above says why the module was left out)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        programs = HERE / PROGRAM_DIR
        programs.mkdir(parents=True, exist_ok=True)
        for program in PROGRAMS:
            shutil.copy2(build / program, programs / program)  # keeps the executable bit


setup(
    name="rulesets",
    version=version(),
    description="Interpretable rule sets (tarvel and vemmet) as scikit-learn classifiers",
    packages=["rulesets"],
    ext_modules=[Extension("rulesets._core", sources=[])],
    data_files=[("bin", [str(PROGRAM_DIR / program) for program in PROGRAMS])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
