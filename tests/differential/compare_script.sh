#!/usr/bin/env bash
# Runs one fixture script through the interpreter and through the reference build, each in a
# scratch directory of its own as tests/scripts/run_script.sh sets it up (copies of the .trn and
# .txt files of its folder, NAME.in as standard input), and requires the same standard output,
# standard error and exit status of both.
set -u
bin=$1
reference=$2
script=$3
dir=$(dirname "$script")
name=$(basename "$script" .trn)
input=/dev/null
[ -f "$dir/$name.in" ] && input="$dir/$name.in"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run in a fresh directory: what the script leaves behind must not reach the other run.
run() {
  local side=$1 binary=$2
  mkdir "$work/$side"
  cp "$dir"/*.trn "$work/$side"/
  for f in "$dir"/*.txt; do [ -e "$f" ] && cp "$f" "$work/$side"/; done
  (cd "$work/$side" && "$binary" "$name.trn" <"$input" >"$work/$side.out" 2>"$work/$side.err")
  echo $? >"$work/$side.status"
}
run product "$bin"
run reference "$reference"

failed=0
for stream in out err status; do
  if ! cmp -s "$work/product.$stream" "$work/reference.$stream"; then
    echo "$script: the $stream differs from the reference build's (< product, > reference):"
    diff "$work/product.$stream" "$work/reference.$stream" | head -40
    failed=1
  fi
done
exit $failed
