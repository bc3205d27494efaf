#!/usr/bin/env bash
# How scripts/run.sh ends, however it is ended and at whatever moment: Ctrl+C and a hang-up (the
# terminal closed), each the signal to run.sh's process group as a terminal sends it, and TERM and
# KILL to run.sh's pid alone; each while the stand-ins start, while the keyring starts and while the
# client runs. Both starts are made slow here, so that the signal falls inside them. run.sh runs
# from a copy (run_copy.sh: its client takes a second over ending after Ctrl+C or TERM and ends at
# once on a hang-up), without a desktop session bus, so with its keyring on a bus of its own. Each
# row, run several times: run.sh exits with 128 + the signal's number and prints no "Terminated";
# a client ended by Ctrl+C, TERM or KILL ended while the stand-ins still ran, and before run.sh's
# closing line; a client that had not started never starts; nothing of the run is left: no process
# that carries the row's mark (the client, the stand-ins, the keyring and its bus, the warden) and,
# over the data plane, none of the run's namespaces, their folders or its owner record. Where the
# stand-ins got ready, each code and the ready account are printed once, in the lines the README
# shows.
#   run_ending_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
run_script=${1:?the run script}
standins_script=${2:?the stand-ins script}
programs=${3:?the folder of the stand-in programs}
repeats=3
work=$(mktemp -d)
run_pid=""
run_dir=""
mark=""
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

source "$(dirname "$0")/run_copy.sh"
# Ends what a failed run left: its process group, then whatever still carries its mark.
clean_up() {
  [ -z "$run_pid" ] || kill -KILL -- "-$run_pid" 2>/dev/null || true
  [ -z "$mark" ] || kill_marked
  [ -z "$run_dir" ] || rm -rf "$run_dir"
}
trap 'clean_up; rm -rf "$work"' EXIT
run_ended() { ! running "$run_pid"; }
client_runs() { grep -q '^client: running$' "$work/out"; }
# Whether the row's moment has come: the slow start it names has begun, or the client runs.
moment_came() {
  case "$1" in
    client) client_runs ;;
    *) [ -e "$work/$1-starting" ] ;;
  esac
}
make_run_copy "$run_script" "$standins_script" "$programs"

# Sends SIGNAL to run.sh's process group (group) or to its pid alone (pid) once MOMENT (standins,
# keyring or client) has come, and checks what follows.
run_row() {
  local name=$1 signal=$2 target=$3 moment=$4
  rm -f "$work/"*-starting
  : >"$work/out"
  slow=$moment start_run "$work/out"
  wait_until 120 eval 'moment_came "$moment" || run_ended' || true
  if ! moment_came "$moment"; then
    fail "$name: the moment never came"
    return
  fi
  # The run's folder, named by the stand-ins' script (before run.sh prints it, and after a KILL).
  run_dir=$(marked | grep -o ' [^ ]*/lumvale-run\.[A-Za-z0-9]*' | head -n 1)
  run_dir=${run_dir# }
  if [ "$target" = group ]; then
    kill "-$signal" -- "-$run_pid"
  else
    kill "-$signal" "$run_pid"
  fi
  # (Without the shell's note that its job ended by the signal.)
  if ! wait_until 60 run_ended 2>/dev/null; then
    fail "$name: run.sh still runs a minute after"
    return
  fi
  local status=0
  wait "$run_pid" 2>/dev/null || status=$?
  local expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected"
  ! grep -n 'Terminated' "$work/out" || fail "$name: a \"Terminated\" line"
  # The keyring's daemon ends once its bus has gone.
  wait_until 10 nothing_marked || fail "$name: still running: $(marked | tr '\n' ';')"
  if [ "$moment" != client ]; then
    ! client_runs || fail "$name: the client started"
  elif [ "$signal" != HUP ]; then
    # The client's end comes before run.sh's line that everything has ended (none after KILL).
    local order
    order=$(grep -E '^(client: ended|run.sh: the client and the stand-ins have ended)' "$work/out" || true)
    local ends=$'client: ended while the stand-ins ran\nrun.sh: the client and the stand-ins have ended'
    [ "$signal" != KILL ] || ends=${ends%%$'\n'*}
    [ "$order" = "$ends" ] || fail "$name: the ends in this order: ${order//$'\n'/; }"
  fi
  local tag=""
  [ -z "$run_dir" ] || tag=$(sed -n 's/^client namespace: lvdp-c-//p' "$run_dir/data_plane.log" 2>/dev/null) || true
  if [ -n "$tag" ]; then
    for left in /run/netns/lvdp-{c,r,d}-"$tag" /etc/netns/lvdp-{c,r,d}-"$tag" "${TMPDIR:-/tmp}/lvdp-$tag"; do
      [ ! -e "$left" ] || fail "$name: $left is left"
    done
  fi
  if [ "$moment" != standins ]; then
    for line in 'access code: [0-9A-Z]{8}' 'ready account: .* password .*, bound device: .*' \
      'binding code: [0-9A-Z]{8}, unbound device: .*'; do
      [ "$(grep -c "${line%%: *}: " "$work/out")" = 1 ] || fail "$name: \"${line%%: *}\" is not printed once"
      grep -qxE "$line" "$work/out" || fail "$name: no line \"$line\""
    done
  fi
}

# NAME | SIGNAL | TARGET | MOMENT
run_number=0
while IFS='|' read -r name signal target moment; do
  for ((round = 1; round <= repeats; round++)); do
    run_number=$((run_number + 1))
    mark="LUMVALE_RUN_ENDING_TEST=$$-$run_number"
    before=$failures
    run_row "$name (round $round)" "$signal" "$target" "$moment"
    if ((failures > before)); then
      echo "run.sh printed:"
      cat "$work/out"
    fi
    clean_up
    run_pid=""
    mark=""
    run_dir=""
  done
done <<'ROWS'
Ctrl+C while the stand-ins start|INT|group|standins
Ctrl+C while the keyring starts|INT|group|keyring
Ctrl+C while the client runs|INT|group|client
hang-up while the stand-ins start|HUP|group|standins
hang-up while the keyring starts|HUP|group|keyring
hang-up while the client runs|HUP|group|client
TERM to the pid while the stand-ins start|TERM|pid|standins
TERM to the pid while the keyring starts|TERM|pid|keyring
TERM to the pid while the client runs|TERM|pid|client
KILL to the pid while the stand-ins start|KILL|pid|standins
KILL to the pid while the keyring starts|KILL|pid|keyring
KILL to the pid while the client runs|KILL|pid|client
ROWS

((failures == 0)) || exit 1
echo "run.sh ends cleanly, leaving nothing of the run, however and whenever it is ended"
