#!/usr/bin/env bash
# Checks that a change keeps the programs' results: builds the programs of REV (default
# HEAD) in a separate work tree, builds the current tree, and compares the standard output
# of both, with -p 1, on every shared training split, in formats h and i and with -e 3 -k 4.
#
#   bash scripts/compare_outputs.sh            HEAD against the working tree
#   bash scripts/compare_outputs.sh abc123 adult mushroom
#
# Prints one line per run and exits 1 when any output differs.
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
shift || true
data=../shared/data
if [ $# -gt 0 ]; then
  sets=("$@")
else
  sets=()
  for f in "$data"/*.train.csv; do sets+=("$(basename "$f" .train.csv)"); done
fi

old=build-compare/old
rm -rf build-compare/tree
mkdir -p build-compare
git worktree add -f --detach build-compare/tree "$rev" > /dev/null
trap 'git worktree remove -f build-compare/tree' EXIT
cmake -S build-compare/tree -B "$old" -DTARVEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$old" -j2 --target tarvel vemmet > /dev/null
cmake -S . -B build > /dev/null
cmake --build build -j2 --target tarvel vemmet > /dev/null

status=0
for d in "${sets[@]}"; do
  for p in tarvel vemmet; do
    for args in "-o h" "-o i" "-e 3 -k 4"; do
      # shellcheck disable=SC2086 # args holds several words on purpose
      a=$("$old/$p" -d "$data/$d.train.csv" -l label -p 1 $args 2> /dev/null | md5sum)
      # shellcheck disable=SC2086
      b=$("build/$p" -d "$data/$d.train.csv" -l label -p 1 $args 2> /dev/null | md5sum)
      if [ "$a" = "$b" ]; then verdict=same; else verdict=DIFFERENT; status=1; fi
      echo "$d $p $args: $verdict"
    done
  done
done
exit $status
