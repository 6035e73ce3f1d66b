# Shared by the benchmark scripts (sourced, not run).

# Installs the Debian packages named when the command of each is missing: "time" for
# /usr/bin/time, "python3" for /usr/bin/python3.
install_missing() {
  local missing=()
  for package in "$@"; do
    [ -x "/usr/bin/$package" ] || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends \
    "${missing[@]}"
}

# Builds tarvel and vemmet of the repository at $1 into $2 (a release build, no tests).
build_programs() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$2" -j2 --target tarvel vemmet >/dev/null
}
