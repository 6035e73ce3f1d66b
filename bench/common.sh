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

# The data rows of the CSV file $1 (its header first, blank lines left out) copied until there
# are $2 rows; copies after the first swap a seeded fraction $3 of their labels (the last
# column) for the other label, so that the copies are not exact duplicates.
repeat_rows() {
  awk -F, -v OFS=, -v rows="$2" -v flip="$3" '
    NR == 1 { print; next }
    NF == 0 { next }
    {
      line[++n] = $0
      if (!($NF in seen)) { seen[$NF] = 1; label[++labels] = $NF }
    }
    END {
      srand(42)
      for (i = 0; i < rows; i++) {
        copy = int(i / n)
        $0 = line[i % n + 1]
        if (copy > 0 && rand() < flip) $NF = $NF == label[1] ? label[2] : label[1]
        print
      }
    }' "$1"
}
