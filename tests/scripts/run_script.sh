#!/usr/bin/env bash
# Runs one fixture script in a scratch directory (beside copies of the .trn files of its folder,
# so that loads find their modules) and compares standard output with NAME.out.
# Optional: NAME.in is standard input, NAME.status the expected exit status.
set -u
bin=$1
script=$2
dir=$(dirname "$script")
name=$(basename "$script" .trn)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$dir"/*.trn "$scratch"/
for f in "$dir"/*.txt; do [ -e "$f" ] && cp "$f" "$scratch"/; done
input=/dev/null
[ -f "$dir/$name.in" ] && input="$dir/$name.in"
cd "$scratch"
"$bin" "$name.trn" <"$input" >"$scratch/actual.out" 2>"$scratch/actual.err"
status=$?
want_status=0
[ -f "$dir/$name.status" ] && want_status=$(cat "$dir/$name.status")
if ! cmp -s "$dir/$name.out" "$scratch/actual.out"; then
  echo "output differs for $script:"
  diff "$dir/$name.out" "$scratch/actual.out" | head -40
  echo "stderr:"; head -20 "$scratch/actual.err"
  exit 1
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status for $script"
  exit 1
fi
