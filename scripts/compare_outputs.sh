#!/usr/bin/env bash
# Checks that a change keeps the programs' results: the standard output of tarvel and
# vemmet, with -p 1, on every shared training split, in formats h and i, with -e 3 -k 4 and
# with -e 2 -k 4 -t 10m (the exact search with a time limit that is never reached), compared
# either with the programs of another revision or with the outputs stored in
# scripts/reference_outputs.txt (one line per run: set, program, arguments and the md5 of
# standard output, separated by tabs).
#
#   bash scripts/compare_outputs.sh                 HEAD's programs against the working tree
#   bash scripts/compare_outputs.sh abc123 adult mushroom
#   bash scripts/compare_outputs.sh --check         the working tree against the stored outputs
#   bash scripts/compare_outputs.sh --check adult
#   bash scripts/compare_outputs.sh --update        stores the working tree's outputs
#
# A revision is built in a separate work tree; --check and --update build only the working
# tree. Prints one line per run and exits 1 when any output differs. A change that is meant to
# move results regenerates the stored outputs with --update and says in its commit which
# lines changed and why.
set -euo pipefail
cd "$(dirname "$0")/.."
data=../shared/data
reference=scripts/reference_outputs.txt
arg_sets=("-o h" "-o i" "-e 3 -k 4" "-e 2 -k 4 -t 10m")

mode=rev
case "${1:-}" in
  --check) mode=check; shift ;;
  --update) mode=update; shift ;;
  *) rev="${1:-HEAD}"; shift || true ;;
esac
if [ $# -gt 0 ]; then
  sets=("$@")
else
  sets=()
  for f in "$data"/*.train.csv; do sets+=("$(basename "$f" .train.csv)"); done
fi
if [ "$mode" = update ] && [ $# -gt 0 ]; then
  echo "--update stores every set: give no set names" >&2
  exit 2
fi

# The md5 of one run's standard output: Output BIN_DIR SET PROGRAM ARGS.
Output() {
  # shellcheck disable=SC2086 # args holds several words on purpose
  "$1/$3" -d "$data/$2.train.csv" -l label -p 1 $4 2> /dev/null | md5sum | cut -d' ' -f1
}

# The stored md5 of a run, or nothing: Stored SET PROGRAM ARGS.
Stored() {
  awk -F'\t' -v d="$1" -v p="$2" -v a="$3" '$1 == d && $2 == p && $3 == a { print $4 }' \
    "$reference"
}

if [ "$mode" = rev ]; then
  old=build-compare/old
  rm -rf build-compare/tree
  mkdir -p build-compare
  git worktree add -f --detach build-compare/tree "$rev" > /dev/null
  trap 'git worktree remove -f build-compare/tree' EXIT
  cmake -S build-compare/tree -B "$old" -DTARVEL_BUILD_TESTS=OFF > /dev/null
  cmake --build "$old" -j2 --target tarvel vemmet > /dev/null
fi
cmake -S . -B build > /dev/null
cmake --build build -j2 --target tarvel vemmet > /dev/null

if [ "$mode" = update ]; then
  tmp=$(mktemp)
  for d in "${sets[@]}"; do
    for p in tarvel vemmet; do
      for args in "${arg_sets[@]}"; do
        printf '%s\t%s\t%s\t%s\n' "$d" "$p" "$args" "$(Output build "$d" "$p" "$args")" >> "$tmp"
      done
    done
  done
  mv "$tmp" "$reference"
  echo "stored $(wc -l < "$reference") outputs in $reference"
  exit 0
fi

status=0
for d in "${sets[@]}"; do
  for p in tarvel vemmet; do
    for args in "${arg_sets[@]}"; do
      if [ "$mode" = rev ]; then
        a=$(Output "$old" "$d" "$p" "$args")
      else
        a=$(Stored "$d" "$p" "$args")
      fi
      b=$(Output build "$d" "$p" "$args")
      if [ -z "$a" ]; then
        verdict=MISSING; status=1
      elif [ "$a" = "$b" ]; then
        verdict=same
      else
        verdict=DIFFERENT; status=1
      fi
      echo "$d $p $args: $verdict"
    done
  done
done
exit $status
