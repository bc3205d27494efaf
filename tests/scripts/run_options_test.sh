#!/usr/bin/env bash
# scripts/run.sh's options: each row's arguments are either refused before anything is installed
# or built (exit 2, the reason and the usage on stderr), answered with the usage alone (exit 0,
# the usage on stdout and nothing on stderr, nothing installed or built) or taken, in which case
# run.sh goes on to its set-up step. run.sh runs from a copy whose set-up step is a stand-in that
# only says it ran.
#   run_options_test.sh RUN_SCRIPT
set -euo pipefail
run_script=${1:?the run script}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$run_script" "$work/scripts/run.sh"
printf '#!/usr/bin/env bash\necho "set-up reached"\nexit 3\n' >"$work/scripts/setup.sh"
chmod +x "$work/scripts/run.sh" "$work/scripts/setup.sh"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
usage_line='^usage: .*scripts/run.sh \[--loopback\] \[--two-step\]'

# NAME | ARGUMENTS | EXPECTED: "refused OPTION", "usage" or "taken"
while IFS='|' read -r name arguments expected; do
  read -ra args <<<"$arguments"
  status=0
  "$work/scripts/run.sh" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
  read -r verdict option <<<"$expected"
  if [ "$verdict" = refused ]; then
    [ "$status" = 2 ] || fail "$name: exit $status, expected 2"
    grep -qxF "run.sh: unknown option: $option" "$work/err" || fail "$name: no line naming $option"
    grep -q "$usage_line" "$work/err" || fail "$name: no usage"
    ! grep -q 'set-up reached' "$work/out" || fail "$name: went on to the set-up"
  elif [ "$verdict" = usage ]; then
    [ "$status" = 0 ] || fail "$name: exit $status, expected 0"
    grep -q "$usage_line" "$work/out" || fail "$name: no usage on stdout"
    grep -q '^  -h, --help ' "$work/out" || fail "$name: the usage does not name --help"
    [ ! -s "$work/err" ] || fail "$name: wrote to stderr: $(cat "$work/err")"
    ! grep -q 'set-up reached' "$work/out" || fail "$name: went on to the set-up"
  else
    [ "$status" = 3 ] || fail "$name: exit $status, expected the set-up's 3"
    grep -q 'set-up reached' "$work/out" || fail "$name: did not reach the set-up"
  fi
done <<'ROWS'
seed|--seed 5|refused --seed
single dash|-x|refused -x
after a known option|--loopback --seed 5|refused --seed
known option with a value|--two-step --loopback=yes|refused --loopback=yes
help|--help|usage
short help|-h|usage
help after a known option|--two-step --help|usage
help with a value|--help=yes|refused --help=yes
loopback|--loopback|taken
two-step|--two-step|taken
both|--two-step --loopback|taken
client arguments after the separator|--loopback -- --seed 5|taken
help for the client after the separator|-- --help|taken
client arguments|profile --seed 5|taken
ROWS

((failures == 0)) || exit 1
echo "all rows passed"
