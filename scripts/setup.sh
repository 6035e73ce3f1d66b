#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: packages that
# are already installed are skipped, so a warm machine does not wait on apt. matplotlib draws
# the Python package's plot_rules; headless Chromium renders the report page in its test.
set -euo pipefail

packages=(g++ cmake make pkg-config libroaring-dev libfmt-dev libabsl-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
          nlohmann-json3-dev pybind11-dev python3-dev python3-numpy python3-pandas
          python3-sklearn python3-pytest python3-distributed python3-pip python3-venv
          python3-setuptools python3-matplotlib chromium)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
