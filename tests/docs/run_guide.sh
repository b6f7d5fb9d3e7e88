#!/usr/bin/env bash
# Runs every example of the given Markdown files (the user's guide, the README) and compares
# what tarnel prints with the output written beside it. Usage: run_guide.sh TARNEL FILE.md...
#
# Fenced blocks, by their info string:
#   tarnel             a script, run as example.trn in a scratch directory of its own
#   interactive        lines typed at the prompt: tarnel runs without a script, reading them
#   input              standard input of the example before it (otherwise /dev/null)
#   file NAME          a file written into the scratch directory of the next example
#   output             exactly what the example prints on standard output
#   output unchecked   a sample of machine-dependent output: the example runs, its output is
#                      not compared
# Every example must also exit with status 0 and print nothing on standard error. Any other
# fenced block is refused, so that no example goes unchecked.
set -u
bin=$(realpath "$1")
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Splits one file into numbered examples under $2: N.kind (tarnel or interactive), N.src,
# N.line, optional N.in, N.out with N.check (exact or unchecked), and N.files/ with its files.
split_examples() {
  awk -v dir="$2" -v doc="$1" '
    function fail(msg) { printf "%s:%d: %s\n", doc, NR, msg; bad = 1; exit 1 }
    function start(path) { out = path; printf "" > out }
    function note(path, text) { print text > path; close(path) }
    !inblock && /^```/ {
      info = substr($0, 4); sub(/[ \t]+$/, "", info)
      if (info == "tarnel" || info == "interactive") {
        if (open) fail("example at line " open " has no output block")
        n++; open = NR
        note(dir "/" n ".kind", info); note(dir "/" n ".line", NR)
        if (pending != "") { system("mv \"" pending "\" \"" dir "/" n ".files\""); pending = "" }
        start(dir "/" n ".src")
      } else if (info == "input") {
        if (!open) fail("input block without an example before it")
        start(dir "/" n ".in")
      } else if (info == "output" || info == "output unchecked") {
        if (!open) fail("output block without an example before it")
        note(dir "/" n ".check", info == "output" ? "exact" : "unchecked")
        start(dir "/" n ".out"); open = 0
      } else if (info ~ /^file [^ \/]+$/) {
        if (open) fail("example at line " open " has no output block")
        if (pending == "") { pending = dir "/pending"; system("mkdir \"" pending "\"") }
        start(pending "/" substr(info, 6))
      } else {
        fail("fenced block of unknown kind \"" info "\"")
      }
      inblock = 1; next
    }
    inblock && /^```[ \t]*$/ { close(out); inblock = 0; next }
    inblock { print > out; next }
    END {
      if (bad) exit 1
      if (inblock) fail("fenced block never closed")
      if (open) fail("example at line " open " has no output block")
      if (pending != "") fail("file block without an example after it")
      if (n == 0) fail("no examples found")
    }
  ' "$1"
}

failed=0
total=0
docs=0
for doc in "$@"; do
  docs=$((docs + 1))
  dir="$work/doc$docs"
  mkdir "$dir"
  if ! split_examples "$doc" "$dir"; then
    failed=$((failed + 1))
    continue
  fi
  for ((n = 1; ; n++)); do
    [ -f "$dir/$n.kind" ] || break
    total=$((total + 1))
    line=$(cat "$dir/$n.line")
    scratch="$dir/run$n"
    if [ -d "$dir/$n.files" ]; then mv "$dir/$n.files" "$scratch"; else mkdir "$scratch"; fi
    input=/dev/null
    [ -f "$dir/$n.in" ] && input="$dir/$n.in"
    if [ "$(cat "$dir/$n.kind")" = tarnel ]; then
      cp "$dir/$n.src" "$scratch/example.trn"
      (cd "$scratch" && "$bin" example.trn <"$input" >"$dir/$n.actual" 2>"$dir/$n.err")
    else
      (cd "$scratch" && "$bin" <"$dir/$n.src" >"$dir/$n.actual" 2>"$dir/$n.err")
    fi
    status=$?
    problem=""
    if [ "$(cat "$dir/$n.check")" = exact ] && ! cmp -s "$dir/$n.out" "$dir/$n.actual"; then
      problem="output differs (- written beside the example, + printed):"
    elif [ "$status" != 0 ]; then
      problem="exit status $status, expected 0"
    elif [ -s "$dir/$n.err" ]; then
      problem="unexpected output on standard error:"
    fi
    if [ -n "$problem" ]; then
      failed=$((failed + 1))
      echo "$doc:$line: example $problem"
      case "$problem" in
        output*) diff -u "$dir/$n.out" "$dir/$n.actual" | tail -n +3 | head -40 ;;
        *standard\ error*) head -20 "$dir/$n.err" ;;
      esac
    fi
  done
done

if [ "$failed" != 0 ]; then
  echo "$failed failures among $total examples"
  exit 1
fi
