#!/usr/bin/env bash
# scripts/run.sh tells whether the data plane can carry the run by asking the data-plane stand-in of
# the build it runs, not the one an earlier build left: here the earlier program and the build's own
# give different reasons why it cannot, and the run names the build's. run.sh runs from a copy
# (run_copy.sh) whose build step puts the new program in place, in a network namespace of this test's
# own, so that the stand-ins' fixed loopback ports are free; once ended it leaves nothing, its folder
# too (it goes in the test's own).
#   run_mode_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
source "$(dirname "$0")/run_copy.sh"
set_up_test LUMVALE_RUN_MODE_TEST "$0" "$@"

# The data-plane stand-in an earlier build left, and the one the build puts in its place: each answers
# its check with a reason of its own, and leaves the rest to the real program (the run's warden ends
# the run's parts with it).
program="$work/build/local/standins/lumvale_data_plane_standin"
real=$(realpath "$program")
rm "$program"
printf '#!/usr/bin/env bash\n[ "$1" = --check ] || exec "%s" "$@"\necho "the earlier build tells"\nexit 1\n' "$real" >"$program"
printf '#!/usr/bin/env bash\n[ "$1" = --check ] || exec "%s" "$@"\necho "the new build tells"\nexit 1\n' "$real" \
  >"$work/new_data_plane_standin"
chmod +x "$program" "$work/new_data_plane_standin"
printf '#!/usr/bin/env bash\n[ "$1" != --build ] || cp "%s" "%s"\n' "$work/new_data_plane_standin" "$program" >"$work/bin/cmake"

start_run "$work/out"
failures=0
if ! wait_until 120 eval 'grep -q "^client: running$" "$work/out" || ! running "$run_pid"' ||
  ! running "$run_pid"; then
  why_not_yet "$work/out" 120
  echo "FAILED: the client never ran: $why"
  failures=1
fi
grep -qxF "run.sh: on loopback, since the new build tells: no tunnel carries the client's traffic" "$work/out" ||
  { echo "FAILED: the run does not go by this build's data-plane stand-in"; failures=1; }
limit=$(ending_limit)
if [ -n "$run_pid" ]; then
  kill -INT -- "-$run_pid"
  wait_until "$limit" eval '! running "$run_pid"' || { echo "FAILED: run.sh still runs $limit s after Ctrl+C"; failures=1; }
fi
wait_until "$limit" nothing_marked || { echo "FAILED: still running: $(marked | tr '\n' ';')"; failures=1; }
if ((failures)); then
  echo "run.sh printed:"
  cat "$work/out"
  exit 1
fi
echo "run.sh goes by the data-plane stand-in of the build it runs"
