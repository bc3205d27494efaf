#!/usr/bin/env bash
# scripts/run.sh's closing line says only what it checked: with the warden that ends the stand-ins
# gone (killed here), Ctrl+C ends the client alone, and the closing line says that the stand-ins
# still run, naming them, and run.sh exits with 130 all the same. A warden that cannot start (its
# script is missing here) ends the run before it starts anything, with exit 1 and a line that says
# so and why. run.sh runs from a copy (run_copy.sh) on loopback, in a network namespace of this test's
# own, its folders in the test's own.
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

# (What the first run left holds the stand-ins' fixed ports.)
kill_marked
wait_until 30 nothing_marked || fail "the first run's stand-ins outlived KILL: $(marked | tr '\n' ';')"
rm "$work/scripts/run_end.sh"
start_run "$work/no-warden" --loopback
status=0
wait "$run_pid" || status=$?
[ "$status" = 1 ] || fail "without a warden: exit $status, expected 1"
grep -qE '^run.sh: its warden \(scripts/run_end.sh\), which ends the run however this script ends, did not start: .*scripts/run_end.sh.*No such file' \
  "$work/no-warden" || fail "without a warden: no line that says it did not start and why"
nothing_marked || fail "without a warden, still running: $(marked | tr '\n' ';')"
! grep -q '^access code: ' "$work/no-warden" || fail "without a warden: the stand-ins were started"
if ((failures)); then
  echo "run.sh printed:"
  cat "$work/out"
  echo "run.sh without a warden printed:"
  cat "$work/no-warden" 2>/dev/null || true
  exit 1
fi
echo "run.sh's closing line names what of the run still runs"
