#!/usr/bin/env bash
# How scripts/run.sh ends, however it is ended and at whatever moment: Ctrl+C, a hang-up (the
# terminal closed), TERM (as timeout or a job-control `kill %1` sends it), QUIT and KILL, each to
# run.sh's process group as a terminal sends it, to its pid alone, or to both at the same instant as
# timeout sends it (in many runs, so that the second falls into the first moment of the end that the
# first began); while the stand-ins start, while the keyring starts and while the client runs; over
# the data plane where the machine allows it, and on loopback; a second signal to the group once the
# end has begun (Ctrl+C twice, timeout's TERM to the pid and then to the group, a closing terminal's
# two hang-ups); a run started with hang-ups ignored, as `nohup` starts it, whose terminal closes
# before it is ended. Both starts are held here until the run's end ends them, so that the signal
# falls inside them, and where a second signal comes the client's end is held until it has come.
# run.sh runs from a copy (run_copy.sh: its client takes a second over ending after Ctrl+C or TERM
# and ends at once on a hang-up; it opens an address for the person first), without a desktop
# session bus, so with its keyring on a bus of its own. Each row: run.sh exits with 128 + the number
# of the signal that ended it and prints no "Terminated" (nor "Hangup", "Quit"); a client ended by
# the run ended while the stand-ins still ran, and before the closing line, which is printed once,
# before run.sh ends (after a KILL of run.sh, later), and says that they have ended; no line of the
# run's session bus reaches the output; a client that had not started never starts; nothing of the
# run is left: no process that carries the row's mark (the client, the stand-ins, the keyring and
# its bus, the warden) and, over the data plane, none of the run's namespaces, their folders or its
# owner record; the program the client opened got the address as it was, was started outside the
# run's namespaces, in a session of its own and without the run's mark, and still runs, having taken
# no signal. Where the stand-ins got ready, each code and the ready account are printed once, in the
# lines the README shows. Each row runs once, in a network namespace of its own (the loopback
# stand-ins' ports are fixed), the rows side by side, as many at a time as the machine has cores.
# The waits for run.sh's end follow from the warden's allowances (ending_limit). A row that kills
# the data plane during its set-up (run.sh then ends by itself, exit 1) checks that the closing line
# names each thing the data plane left, as it listed them before making them, and says nothing has
# ended.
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

# The process session of PID.
session_of() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  read -r _ _ _ stat _ <<<"${stat##*) }"
  echo "$stat"
}
# What is wrong with where and how the client's opened program was started, the row's shell standing
# for outside the run; nothing when all is right.
opened_start() {
  local space
  [ "$(cat "$row/opened-address")" = "$opened_address" ] ||
    echo "it got the arguments \"$(tr '\n' '|' <"$row/opened-address")\", not the address"
  for space in net mnt; do
    [ "$(readlink "/proc/$opened_pid/ns/$space")" = "$(readlink "/proc/$$/ns/$space")" ] ||
      echo "it runs in another $space namespace than the run was started in"
  done
  [ "$(session_of "$opened_pid")" != "$(session_of "$run_pid")" ] || echo "it runs in run.sh's session"
  ! grep -qz '^LUMVALE_RUN_PART=' "/proc/$opened_pid/environ" || echo "it carries the run's mark"
}

# send SIGNAL TARGET: sends SIGNAL to run.sh's process group (group), to its pid alone (pid), or to both
# at the same instant (pid+group, as timeout sends it).
send() {
  case "$2" in
    group) kill "-$1" -- "-$run_pid" ;;
    pid) kill "-$1" "$run_pid" ;;
    pid+group) kill "-$1" -- "$run_pid" "-$run_pid" ;;
  esac
}

# One row, in the folder ROW of the copy WORK: sends SIGNAL to TARGET (as send does, or to the data
# plane) once MOMENT (standins, keyring or client) has come, and AGAIN (unless "-") to the group once
# the client's end has begun; with START "nohup", run.sh starts with hang-ups ignored and a
# hang-up to the group comes before SIGNAL. Checks what follows.
run_row() {
  local name=$1 signal=$2 target=$3 moment=$4 mode=$5 again=$6 start=$7
  local arguments=() limit
  [ "$mode" = default ] || arguments=(--loopback)
  limit=$(ending_limit)
  local held="" hup_ignored=""
  [ "$again" = - ] || held=1
  [ "$start" != nohup ] || hup_ignored=HUP
  slow=$moment opens=1 hold=$held ignored=$hup_ignored start_run "$row/out" "${arguments[@]}"
  wait_until 120 eval 'moment_came "$moment" || run_ended' || true
  if ! moment_came "$moment"; then
    why_not_yet "$row/out" 120
    fail "$name: the moment never came: $why"
    return
  fi
  # The run's folder, named by the stand-ins' script (before run.sh prints it, and after a KILL).
  run_dir=$(marked | grep -o ' [^ ]*/lumvale-run\.[A-Za-z0-9]*' | head -n 1)
  run_dir=${run_dir# }
  opened_pid=$(cat "$row/opened-pid" 2>/dev/null) || true
  local wrong_start=""
  [ -z "$opened_pid" ] || wrong_start=$(opened_start)
  # The terminal of a run started by nohup closes: the hang-up ends nothing.
  [ "$start" != nohup ] || send HUP group
  local expected=$((128 + $(kill -l "$signal")))
  if [ "$target" = dataplane ]; then
    # The killed data plane's owner record is held here from its end on, so that no other run's
    # clear takes what it left before the closing line names it.
    local folder record_lock holder
    folder=$(head -n 1 "$run_dir/data_plane_made.txt")
    exec {record_lock}<"$folder/owner"
    flock "$record_lock" &
    holder=$!
    kill "-$signal" "$(marked | grep -F /lumvale_data_plane_standin | cut -d' ' -f1)"
    wait "$holder"
    # The stand-ins did not start: run.sh ends by itself.
    expected=1
  else
    send "$signal" "$target"
  fi
  if [ "$again" != - ]; then
    if wait_until "$limit" test -e "$row/client-ending"; then
      send "$again" group
    else
      fail "$name: the client's end never began, so no second signal came"
    fi
    : >"$row/client-release"
  fi
  # (Without the shell's note that its job ended by the signal.)
  if ! wait_until "$limit" run_ended 2>/dev/null; then
    fail "$name: run.sh still runs $limit s after"
    return
  fi
  # What run.sh had printed when it ended, the shell's prompt then back: the closing line, but after
  # a KILL of run.sh (then its warden prints it later).
  local closing_at_end=true
  grep -qE '^run\.sh: (the client and the stand-ins have ended|still running or left of this run:)$' "$row/out" ||
    closing_at_end=false
  local status=0
  wait "$run_pid" 2>/dev/null || status=$?
  # Its pid, and so its group's, may now go to another process.
  run_pid=""
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected"
  ! grep -nwE 'Terminated|Hangup|Quit' "$row/out" || fail "$name: bash's report of a command ended by a signal"
  if [[ ! "$signal/$target" =~ ^KILL/(pid|group)$ ]] && ! $closing_at_end; then
    fail "$name: run.sh ended before the closing line"
  fi
  # The run's own session bus writes to its log in the run's folder, not to the terminal.
  ! grep -n 'dbus-daemon' "$row/out" || fail "$name: a line of the run's session bus"
  # The warden prints the closing line once it has ended the rest, also after a KILL of run.sh; the
  # keyring's daemon ends once its bus has gone.
  wait_until "$limit" nothing_of_the_run || fail "$name: still running: $(run_left | tr '\n' ';')"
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
  # The client the run ended ends before the closing line; a hang-up or KILL to the group (but the
  # hang-up that a run started by nohup ignores) ends it at once.
  local ends=""
  if [ "$moment" != client ]; then
    ! client_runs || fail "$name: the client started"
  elif ! [[ "$target/$signal" =~ ^(pid\+)?group/(HUP|KILL)$ || "$again" = HUP ]]; then
    ends=$'client: ended while the stand-ins ran\n'
  fi
  ends+='run.sh: the client and the stand-ins have ended'
  local order
  order=$(grep -E '^(client: ended|run.sh: (the client and the stand-ins have ended|still running))' "$row/out" || true)
  [ "$order" = "$ends" ] || fail "$name: the ends in this order: ${order//$'\n'/; }"
  if [ "$moment" = client ]; then
    if [ -z "$opened_pid" ]; then
      fail "$name: the client opened no program"
    else
      [ -z "$wrong_start" ] || fail "$name: the program the client opened: ${wrong_start//$'\n'/; }"
      running "$opened_pid" || fail "$name: the program the client opened has ended"
      [ ! -e "$row/opened-signals" ] || fail "$name: the program the client opened took $(tr '\n' ' ' <"$row/opened-signals")"
    fi
  fi
  local tag=""
  [ -z "$run_dir" ] || tag=$(sed -n 's/^client namespace: lvdp-c-//p' "$run_dir/data_plane.log" 2>/dev/null) || true
  if [ -n "$tag" ]; then
    for left in /run/netns/lvdp-{c,r,d}-"$tag" /etc/netns/lvdp-{c,r,d}-"$tag" /run/lumvale-data-plane/lvdp-"$tag"; do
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

# A row's own process, in its own network namespace: ROW_MARK WORK ROW NAME SIGNAL TARGET MOMENT MODE
# AGAIN START.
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

# NAME | SIGNAL | TARGET (run.sh's group, its pid, both at the same instant, or the data plane) | MOMENT | MODE ("default": the
# data plane where the machine allows it) |
# AGAIN (a second signal to the group once the end has begun, or "-") | START ("nohup" or "-")
rows=()
while IFS= read -r line; do rows+=("$line"); done <<'ROWS'
Ctrl+C while the stand-ins start|INT|group|standins|default|-|-
Ctrl+C while the keyring starts|INT|group|keyring|default|-|-
Ctrl+C while the client runs|INT|group|client|default|-|-
hang-up while the stand-ins start|HUP|group|standins|default|-|-
hang-up while the keyring starts|HUP|group|keyring|default|-|-
hang-up while the client runs|HUP|group|client|default|-|-
TERM to the group while the stand-ins start|TERM|group|standins|default|-|-
TERM to the group while the keyring starts|TERM|group|keyring|default|-|-
TERM to the group while the client runs|TERM|group|client|default|-|-
QUIT to the group while the client runs|QUIT|group|client|default|-|-
KILL to the group while the stand-ins start|KILL|group|standins|default|-|-
KILL to the group while the client runs|KILL|group|client|default|-|-
Ctrl+C to the pid while the client runs|INT|pid|client|default|-|-
hang-up to the pid while the client runs|HUP|pid|client|default|-|-
TERM to the pid while the stand-ins start|TERM|pid|standins|default|-|-
TERM to the pid while the keyring starts|TERM|pid|keyring|default|-|-
TERM to the pid while the client runs|TERM|pid|client|default|-|-
QUIT to the pid while the client runs|QUIT|pid|client|default|-|-
KILL to the pid while the stand-ins start|KILL|pid|standins|default|-|-
KILL to the pid while the keyring starts|KILL|pid|keyring|default|-|-
KILL to the pid while the client runs|KILL|pid|client|default|-|-
KILL to the data plane during its set-up|KILL|dataplane|dataplane|default|-|-
Ctrl+C while the client runs, on loopback|INT|group|client|loopback|-|-
hang-up while the client runs, on loopback|HUP|group|client|loopback|-|-
TERM to the group while the stand-ins start, on loopback|TERM|group|standins|loopback|-|-
TERM to the group while the client runs, on loopback|TERM|group|client|loopback|-|-
KILL to the pid while the client runs, on loopback|KILL|pid|client|loopback|-|-
Ctrl+C twice while the client runs, the second during the end|INT|group|client|default|INT|-
TERM to the pid, then to the group during the end, as timeout sends them|TERM|pid|client|default|TERM|-
hang-up to the pid, then to the group during the end, as a closing terminal sends them|HUP|pid|client|loopback|HUP|-
hang-up to the group under nohup, then TERM to the pid while the client runs|TERM|pid|client|default|-|nohup
ROWS
# A second signal at the same instant as the first falls, now and then, into the first moment of the
# end that the first began: many runs, so that one of them finds that moment.
for repeat in $(seq 12); do
  rows+=("TERM to the pid and to the group at the same instant, as timeout sends them, run $repeat|TERM|pid+group|client|default|-|-")
  if ((repeat <= 6)); then
    rows+=("TERM to the pid and to the group at the same instant, as timeout sends them, on loopback, run $repeat|TERM|pid+group|client|loopback|-|-"
      "hang-up to the pid and to the group at the same instant, run $repeat|HUP|pid+group|client|default|-|-")
  fi
done

for number in "${!rows[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  row="$work/rows/$number"
  mkdir -p "$row"
  IFS='|' read -r name signal target moment mode again start <<<"${rows[$number]}"
  bash "$0" --row "$mark_prefix$number" "$work" "$row" "$name" "$signal" "$target" "$moment" \
    "$mode" "$again" "$start" >"$row/log" 2>&1 &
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
