#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs a "#!/usr/bin/env tarnel" script with only
# that prefix's bin/ added to PATH.
set -euo pipefail
build=$1
cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/tarnel" ] || { echo "no bin/tarnel installed"; exit 1; }
for doc in README.md language.md; do
  [ -f "$scratch/prefix/share/doc/tarnel/$doc" ] || { echo "no $doc installed"; exit 1; }
done
cat >"$scratch/hello.trn" <<'SCRIPT'
#!/usr/bin/env tarnel
load math
half = |math.floor 7 / 2|
print "installed: " + |tostr half|
SCRIPT
chmod +x "$scratch/hello.trn"
got=$(cd "$scratch" && PATH="$scratch/prefix/bin:/usr/bin:/bin" ./hello.trn)
if [ "$got" != "installed: 3" ]; then
  echo "the installed interpreter printed: $got"
  exit 1
fi
