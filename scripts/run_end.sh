#!/usr/bin/env bash
# Ends a run of scripts/run.sh, and tells what of it is left:
#   scripts/run_end.sh RUN_FOLDER RUN_PID <LIFELINE >OUTPUT 3>READY
#   scripts/run_end.sh --close RUN_FOLDER RUN_PID
# The data-plane stand-in program of the run's build (as run.sh's, beside this script's folder) finds,
# ends and tells the run's parts by the data plane's rules, so that this script keeps none of its own.
# The run's parts carry a mark in their environment: the stand-ins and run.sh's helpers beside them
# (its opener, its look at the mailbox) "LUMVALE_RUN_PART=RUN_FOLDER/standins", the client and all it
# starts "LUMVALE_RUN_PART=RUN_FOLDER/client". Of the client's, only what runs in the process session
# of run.sh (RUN_PID) belongs to the run: the client, its session bus and keyring. A program opened for
# the person (a browser, started by run.sh's opener without the mark) is theirs: it is left running and
# not waited for.
# The first form is run.sh's warden. Started in a session of its own (setsid), so that no signal to
# run.sh's process group reaches it (a terminal's Ctrl+C or hang-up, timeout, a job-control `kill %1`,
# even KILL), it prints "warden ready" on READY (which closes only as it ends) and reads its input, a
# pipe that only run.sh holds open, until it closes: however run.sh ends, even by KILL. Then it ends the
# client's side as Ctrl+C from the terminal does (the client ends its work; its bus and keyring end
# after it), killing what still runs 10 s later, then the stand-ins by TERM. The data-plane stand-in
# removes its namespaces as it ends, which a loaded machine may make slow: the stand-ins are killed
# only if they still run a minute later. Then it prints run.sh's closing lines on OUTPUT (run.sh's own
# output), as the second form does, followed by what run.sh wrote to its input (the lines that close
# the run's output), and, on READY, "ended" when nothing of the run is left, otherwise "left". So the
# closing lines come however run.sh ended, also after a KILL, when run.sh could print nothing. Where
# its ends could hold no process by a descriptor and ended them by pid, or gave up on a process, the
# closing lines say so and why, first (and so does its error output, the run's warden.log).
# The second form prints the closing lines only (an empty line, then that the client and the stand-ins
# have ended, or what of the run still runs or is left), and exits 1 when anything is left: run.sh's
# own word when its warden is gone.
# What of the run still runs ("PID COMMAND") and what the data plane made on the machine that is left
# (each path, a namespace's as /run/netns/NAME) is the program's word (--left-of-run). The data plane
# lists what it makes in RUN_FOLDER/data_plane_made.txt before it makes it, so that also what a data
# plane killed during its set-up or at its limit left is named, and the processes that run in its
# namespaces are named by their namespace, also one whose environment cannot be read.
# Not promised: a closing line when the warden itself is killed, or when OUTPUT (a closed terminal) no
# longer takes it.
set -uo pipefail
close_only=false
if [ "${1:-}" = --close ]; then
  close_only=true
  shift
fi
run_dir=${1:?run folder}
run_pid=${2:?the pid of run.sh}
source "$(dirname "${BASH_SOURCE[0]}")/data_plane_program.sh"
data_plane_program=$(data_plane_program "$(dirname "${BASH_SOURCE[0]}")/../build/local")
standins_mark="LUMVALE_RUN_PART=$run_dir/standins"
client_mark="LUMVALE_RUN_PART=$run_dir/client"
# run.sh's process session, kept for once run.sh has ended (nothing when it has already).
run_session=$("$data_plane_program" --session-of "$run_pid" 2>/dev/null) || run_session=""
# How long each side of the run may take over its end before what still runs of it is killed (seconds).
client_allowance=10
standins_allowance=60
# What the ends of the run's parts said: an end by pid, what an end could not end and why.
said=""

# The closing lines; fails when anything of the run is left.
close_lines() {
  local left status=0
  echo
  [ -z "$said" ] || sed 's/^/run.sh: /' <<<"$said"
  left=$("$data_plane_program" --left-of-run --made-record "$run_dir/data_plane_made.txt" --marked "$standins_mark" \
    --marked "$client_mark" ${run_session:+--session "$run_session"} 2>&1) || status=$?
  case "$status" in
    0) echo "run.sh: the client and the stand-ins have ended" ;;
    1)
      echo "run.sh: still running or left of this run:"
      sed 's/^/  /' <<<"$left"
      return 1
      ;;
    *)
      echo "run.sh: cannot tell what of this run is left: ${left:-its data-plane stand-in program ended with $status}"
      return 1
      ;;
  esac
}
if $close_only; then
  close_lines
  exit
fi

if [ ! -x "$data_plane_program" ]; then
  echo "no data-plane stand-in program at $data_plane_program, which ends the run's parts" >&2
  exit 1
fi
# end_parts SIGNAL SECONDS MARK [SESSION]: ends the processes that carry MARK [and run in SESSION] by
# SIGNAL, killing what still runs SECONDS later, as the data plane ends its namespaces' processes: its
# stand-in program does it (all of them are stopped first, looking again until a look finds none new,
# so that none starts another unseen; each is held by a descriptor of its own, so that no signal
# reaches a process that took an ended one's pid, or, where the machine gives no descriptor, signalled
# by pid right after a look that finds it marked). What it says goes into the closing lines.
end_parts() {
  local words
  words=$("$data_plane_program" --end-marked "$3" ${4:+--session "$4"} --signal "$1" --allowance "$2" 2>&1) || true
  [ -z "$words" ] || {
    said+=$words$'\n'
    printf '%s\n' "$words" >&2
  }
}
# An output that no longer takes its lines (the reader of run.sh's pipe has gone) must not end the
# warden before it has ended the run.
trap '' PIPE
echo "warden ready" >&3
closing=""
while IFS= read -r line; do closing+=$line$'\n'; done
end_parts INT "$client_allowance" "$client_mark" "$run_session"
end_parts TERM "$standins_allowance" "$standins_mark"
said=${said%$'\n'}
verdict=ended
close_lines || verdict=left
printf '%s' "$closing"
echo "$verdict" >&3
