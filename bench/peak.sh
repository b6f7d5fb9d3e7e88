# Sourced by bench/nesting and bench/lines: runs generated scripts with tarnel and prints, for
# each, its size, the peak memory (maximum resident set, from /usr/bin/time) and the wall-clock
# time. Each run is held to LIMIT_MB of address space (default 6144, which includes the
# interpreter's reserved stack of 1 GiB), so a size that needs more reports "out of memory"
# instead of pressing the machine.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tarnel=${TARNEL:-$root/build/tarnel}
limit_mb=${LIMIT_MB:-6144}
if [ ! -x /usr/bin/time ]; then
  echo "installing time"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq time </dev/null
fi
[ -x "$tarnel" ] || {
  echo "build $tarnel first (make build)"
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# peak_header LABEL: the table's heading, with LABEL over the sizes.
peak_header() {
  printf '%8s %14s %10s\n' "$1" "peak memory" seconds
}

# peak_row SIZE SCRIPT EXPECTED: one line of the table for SCRIPT, which must print EXPECTED.
peak_row() {
  local size=$1 script=$2 expected=$3 status=0 kb secs
  (
    ulimit -v $((limit_mb * 1024))
    exec /usr/bin/time -f '%M %e' -o "$scratch/time" "$tarnel" "$script"
  ) >"$scratch/out" 2>"$scratch/err" || status=$?
  read -r kb secs < <(tail -n 1 "$scratch/time") || true
  if [ "$status" -eq 0 ] && [ "$(cat "$scratch/out")" = "$expected" ]; then
    awk -v d="$size" -v kb="$kb" -v s="$secs" 'BEGIN { printf "%8d %11.1f MB %10.2f\n", d, kb / 1024, s }'
  elif grep -q 'out of memory\|bad_alloc\|Cannot allocate' "$scratch/out" "$scratch/err"; then
    printf '%8d %14s %10s\n' "$size" "out of memory" "-"
  else
    printf '%8d %14s %10s  %s\n' "$size" failed "-" "$(cat "$scratch/out" "$scratch/err" | grep -v '^$' | head -n 1)"
  fi
}
