#!/usr/bin/env bash
# scripts/run.sh's closing line says only what it checked: with the warden that ends the stand-ins
# gone (killed here), Ctrl+C ends the client alone, and the closing line says that the stand-ins
# still run, naming them, and run.sh exits with 130 all the same. run.sh runs from a copy
# (run_copy.sh) on loopback, in a network namespace of this test's own.
#   run_closing_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
source "$(dirname "$0")/run_copy.sh"
set_up_test LUMVALE_RUN_CLOSING_TEST "$0" "$@"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
start_run "$work/out" --loopback
wait_until 120 has_line "$work/out" "client: running" || fail "the client never ran"
# The warden, which ends the stand-ins once run.sh has ended.
warden=$(marked | grep -F 'scripts/run_end.sh' | cut -d' ' -f1)
[ -n "$warden" ] && kill -KILL "$warden" || fail "no warden"
kill -INT -- "-$run_pid"
status=0
wait "$run_pid" || status=$?
[ "$status" = 130 ] || fail "exit $status, expected 130"
grep -qx 'run.sh: still running or left of this run:' "$work/out" || fail "no line that something of the run still runs"
grep -qE '^  [0-9]+ bash scripts/standins\.sh ' "$work/out" || fail "the stand-ins are not named"
! grep -q 'have ended' "$work/out" || fail "a line that everything has ended"
if ((failures)); then
  echo "run.sh printed:"
  cat "$work/out"
  exit 1
fi
echo "run.sh's closing line names what of the run still runs"
