#!/usr/bin/env bash
# How scripts/run.sh ends, however it is ended and at whatever moment: Ctrl+C, a hang-up (the
# terminal closed), TERM (as timeout or a job-control `kill %1` sends it), QUIT and KILL, each to
# run.sh's process group as a terminal sends it or to its pid alone; while the stand-ins start, while
# the keyring starts and while the client runs; over the data plane where the machine allows it, and on
# loopback. Both starts are held here until the run's end ends them, so that the signal falls inside
# them. run.sh runs from a copy (run_copy.sh: its client takes a second over ending after Ctrl+C or
# TERM and ends at once on a hang-up; on loopback it opens a program for the person in a session of its
# own), without a desktop session bus, so with its keyring on a bus of its own. Each row: run.sh exits
# with 128 + the signal's number and prints no "Terminated"; a client ended by the run ended while the
# stand-ins still ran, and before run.sh's closing line, which says that they have ended; a client that
# had not started never starts; nothing of the run is left: no process that carries the row's mark (the
# client, the stand-ins, the keyring and its bus, the warden) and, over the data plane, none of the
# run's namespaces, their folders or its owner record; the program the client opened still runs and
# took no signal. Where the stand-ins got ready, each code and the ready account are printed once, in
# the lines the README shows. A row that kills the data plane during its set-up (run.sh then ends by
# itself, exit 1) checks that the closing line names each thing the data plane left, as it listed them
# before making them, and says nothing has ended. Each row runs once, in a network namespace of its own (the loopback
# stand-ins' ports are fixed), the rows side by side, as many at a time as the machine has cores.
#   run_ending_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
source "$(dirname "$0")/run_copy.sh"
run_pid=""
run_dir=""
opened_pid=""
fail() { echo "FAILED: $*"; }
run_ended() { ! running "$run_pid"; }
client_runs() { has_line "$row/out" "client: running"; }
# Whether the row's moment has come: the held start it names has begun, or the client runs.
moment_came() {
  case "$1" in
    client) client_runs ;;
    *) [ -e "$row/$1-starting" ] ;;
  esac
}
# What of the run still runs, without the program the client opened for the person.
run_left() { marked | grep -v "^${opened_pid:-none} " || true; }
nothing_of_the_run() { [ -z "$(run_left)" ]; }

# One row, in the folder ROW of the copy WORK: sends SIGNAL to run.sh's process group (group) or to its
# pid alone (pid) once MOMENT (standins, keyring or client) has come, and checks what follows.
run_row() {
  local name=$1 signal=$2 target=$3 moment=$4 mode=$5
  # Over the data plane, what the client opens runs in the client namespace, which ends with the run.
  local arguments=() opening=""
  [ "$mode" = default ] || arguments=(--loopback) opening=1
  slow=$moment opens=$opening start_run "$row/out" "${arguments[@]}"
  wait_until 120 eval 'moment_came "$moment" || run_ended' || true
  if ! moment_came "$moment"; then
    fail "$name: the moment never came"
    return
  fi
  # The run's folder, named by the stand-ins' script (before run.sh prints it, and after a KILL).
  run_dir=$(marked | grep -o ' [^ ]*/lumvale-run\.[A-Za-z0-9]*' | head -n 1)
  run_dir=${run_dir# }
  opened_pid=$(cat "$row/opened-pid" 2>/dev/null) || true
  local expected=$((128 + $(kill -l "$signal")))
  if [ "$target" = dataplane ]; then
    # The killed data plane's owner record is held here from its end on, so that no other run's
    # clear takes what it left before run.sh's closing line names it.
    local folder
    folder=$(head -n 1 "$run_dir/data_plane_made.txt")
    exec {held}<"$folder/owner"
    flock "$held" &
    local holder=$!
    kill "-$signal" "$(marked | grep -F /lumvale_data_plane_standin | cut -d' ' -f1)"
    wait "$holder"
    # The stand-ins did not start: run.sh ends by itself.
    expected=1
  elif [ "$target" = group ]; then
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
  # Its pid, and so its group's, may now go to another process.
  run_pid=""
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected"
  ! grep -n 'Terminated' "$row/out" || fail "$name: a \"Terminated\" line"
  # The keyring's daemon ends once its bus has gone.
  wait_until 30 nothing_of_the_run || fail "$name: still running: $(run_left | tr '\n' ';')"
  if [ "$moment" != client ]; then
    ! client_runs || fail "$name: the client started"
  else
    # The client the run ended ends before run.sh's line that everything has ended; a hang-up or KILL
    # to the group ends it at once, and KILL leaves run.sh no closing line.
    local ends=""
    [ "$target/$signal" = group/HUP ] || [ "$target/$signal" = group/KILL ] ||
      ends=$'client: ended while the stand-ins ran\n'
    [ "$signal" = KILL ] || ends+=$'run.sh: the client and the stand-ins have ended\n'
    local order
    order=$(grep -E '^(client: ended|run.sh: (the client and the stand-ins have ended|still running))' "$row/out" || true)
    [ "$order" = "${ends%$'\n'}" ] || fail "$name: the ends in this order: ${order//$'\n'/; }"
    if [ -n "$opening" ]; then
      if [ -z "$opened_pid" ]; then
        fail "$name: the client opened no program"
      else
        running "$opened_pid" || fail "$name: the program the client opened has ended"
        [ ! -e "$row/opened-signals" ] || fail "$name: the program the client opened took $(tr '\n' ' ' <"$row/opened-signals")"
      fi
    fi
  fi
  if [ "$target" = dataplane ]; then
    local path named=0
    for path in $(made_paths); do
      [ -e "$path" ] || continue
      named=$((named + 1))
      grep -qxF "  $path" "$row/out" || fail "$name: $path is left and the closing line does not name it"
    done
    ((named == 0)) || ! grep -q 'have ended' "$row/out" || fail "$name: a line that everything has ended"
    return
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
      [ "$(grep -c "${line%%: *}: " "$row/out")" = 1 ] || fail "$name: \"${line%%: *}\" is not printed once"
      grep -qxE "$line" "$row/out" || fail "$name: no line \"$line\""
    done
  fi
}

# Every path the run's data plane listed before making it (its engines' sockets matched).
made_paths() {
  local pattern
  [ -n "$run_dir" ] || return 0
  shopt -s nullglob
  while read -r pattern; do echo $pattern; done 2>/dev/null <"$run_dir/data_plane_made.txt"
  shopt -u nullglob
}
# Removes what the run's data plane left (after a kill), ending what runs in its namespaces.
remove_made() {
  local path pid
  for path in $(made_paths); do
    if [[ "$path" = /run/netns/* ]]; then
      for pid in $(ip netns pids "${path#/run/netns/}" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
      ip netns del "${path#/run/netns/}" 2>/dev/null || true
    fi
  done
  for path in $(made_paths); do rm -rf "$path"; done
}

# A row's own process, in its own network namespace: ROW_MARK WORK ROW NAME SIGNAL TARGET MOMENT MODE.
if [ "${1:-}" = --row ]; then
  in_own_network_namespace "$0" "$@"
  mark=$2 work=$3 row=$4
  shift 4
  # Ends what the run left, also when the row failed or was ended.
  trap '[ -z "$run_pid" ] || kill -KILL -- "-$run_pid" 2>/dev/null; kill_marked; remove_made; [ -z "$run_dir" ] || rm -rf "$run_dir"' EXIT
  : >"$row/out"
  run_row "$@" >"$row/verdict"
  : >"$row/finished"
  exit
fi

work=$(mktemp -d)
mark_prefix="LUMVALE_RUN_ENDING_TEST=$$-"
# Ends every row still running and what its run left (when this test is ended early).
end_rows() {
  local pid
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait || true
  for pid in $(grep -lz "^$mark_prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap end_rows EXIT
make_run_copy "${1:?the run script}" "${2:?the stand-ins script}" "${3:?the folder of the stand-in programs}"
# Half the cores, which ctest holds for this test (its PROCESSORS), so that the rows and
# the suites started beside them do not crowd the machine past their waits' limits.
at_once=$(( ($(nproc) + 1) / 2 ))

# NAME | SIGNAL | TARGET (run.sh's group, its pid, or the data plane) | MOMENT | MODE ("default": the
# data plane where the machine allows it)
rows=()
while IFS= read -r line; do rows+=("$line"); done <<'ROWS'
Ctrl+C while the stand-ins start|INT|group|standins|default
Ctrl+C while the keyring starts|INT|group|keyring|default
Ctrl+C while the client runs|INT|group|client|default
hang-up while the stand-ins start|HUP|group|standins|default
hang-up while the keyring starts|HUP|group|keyring|default
hang-up while the client runs|HUP|group|client|default
TERM to the group while the stand-ins start|TERM|group|standins|default
TERM to the group while the keyring starts|TERM|group|keyring|default
TERM to the group while the client runs|TERM|group|client|default
QUIT to the group while the client runs|QUIT|group|client|default
KILL to the group while the stand-ins start|KILL|group|standins|default
KILL to the group while the client runs|KILL|group|client|default
Ctrl+C to the pid while the client runs|INT|pid|client|default
hang-up to the pid while the client runs|HUP|pid|client|default
TERM to the pid while the stand-ins start|TERM|pid|standins|default
TERM to the pid while the keyring starts|TERM|pid|keyring|default
TERM to the pid while the client runs|TERM|pid|client|default
QUIT to the pid while the client runs|QUIT|pid|client|default
KILL to the pid while the stand-ins start|KILL|pid|standins|default
KILL to the pid while the keyring starts|KILL|pid|keyring|default
KILL to the pid while the client runs|KILL|pid|client|default
KILL to the data plane during its set-up|KILL|dataplane|dataplane|default
Ctrl+C while the client runs, on loopback|INT|group|client|loopback
hang-up while the client runs, on loopback|HUP|group|client|loopback
TERM to the group while the stand-ins start, on loopback|TERM|group|standins|loopback
TERM to the group while the client runs, on loopback|TERM|group|client|loopback
KILL to the pid while the client runs, on loopback|KILL|pid|client|loopback
ROWS

for number in "${!rows[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  row="$work/rows/$number"
  mkdir -p "$row"
  IFS='|' read -r name signal target moment mode <<<"${rows[$number]}"
  bash "$0" --row "$mark_prefix$number" "$work" "$row" "$name" "$signal" "$target" "$moment" \
    "$mode" >"$row/log" 2>&1 &
done
wait

failures=0
for number in "${!rows[@]}"; do
  row="$work/rows/$number"
  [ -e "$row/finished" ] && [ ! -s "$row/verdict" ] && continue
  failures=$((failures + 1))
  [ -e "$row/finished" ] || echo "FAILED: ${rows[$number]%%|*}: the row did not finish"
  cat "$row/verdict" "$row/log" 2>/dev/null || true
  echo "run.sh printed:"
  cat "$row/out" 2>/dev/null || true
done
((failures == 0)) || exit 1
echo "run.sh ends cleanly, leaving nothing of the run, however and whenever it is ended"
