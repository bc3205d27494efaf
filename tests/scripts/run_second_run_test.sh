#!/usr/bin/env bash
# A second scripts/run.sh on loopback while a first one runs there: it ends at once, before its
# build, with exit 1 and a line that names the first run (its script's pid and its folder) and how to
# end it; the first run goes on, and once ended leaves nothing. Both run from copies (run_copy.sh) in
# a network namespace of this test's own, so that the stand-ins' fixed loopback ports are free. The
# same ports held on another loopback address (a test's device stand-in on 127.0.0.2) take nothing
# from a run: the first one starts beside such a holder.
#   run_second_run_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
source "$(dirname "$0")/run_copy.sh"
set_up_test LUMVALE_RUN_SECOND_RUN_TEST "$0" "$@"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

env "$mark" "$work/build/local/standins/lumvale_gateway_device_standin" --address 127.0.0.2 >"$work/holder" 2>&1 &
holder_pid=$!
wait_until 60 grep -q 'gateway device stand-in on ' "$work/holder" || fail "the holder on 127.0.0.2 never listened"
start_run "$work/first" --loopback
first_pid=$run_pid
if ! wait_until 120 grep -q '^client: running$' "$work/first"; then
  why_not_yet "$work/first" 120
  fail "the first run's client never ran: $why"
  cat "$work/first"
  exit 1
fi
kill "$holder_pid"
wait "$holder_pid" || true
first_folder=$(sed -n "s/^run.sh: this run's folder is kept: //p" "$work/first" | head -n 1)
limit=$(ending_limit)

status=0
start_run "$work/second" --loopback
wait "$run_pid" || status=$?
[ "$status" = 1 ] || fail "the second run: exit $status, expected 1"
grep -qE "^run.sh: another run holds the stand-ins' ports \((tcp|udp) 127\.0\.0\.1:[0-9]+\): scripts/run.sh with pid $first_pid, its folder $first_folder; end it \(Ctrl\+C in its terminal, or kill $first_pid\) and start again$" \
  "$work/second" || fail "the second run does not name the first"
! grep -q 'building' "$work/second" || fail "the second run built"
running "$first_pid" || fail "the first run ended"

kill -INT -- "-$first_pid"
wait_until "$limit" eval '! running "$first_pid"' || fail "the first run still runs $limit s after Ctrl+C"
wait_until "$limit" nothing_marked || fail "still running: $(marked | tr '\n' ';')"
if ((failures)); then
  echo "the first run printed:"
  cat "$work/first"
  echo "the second run printed:"
  cat "$work/second"
  exit 1
fi
echo "a second run on loopback names the first and ends before building"
