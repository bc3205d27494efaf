#!/usr/bin/env bash
# Ends a run of scripts/run.sh, and tells what of it is left:
#   scripts/run_end.sh RUN_FOLDER RUN_PID <LIFELINE
#   scripts/run_end.sh --left RUN_FOLDER RUN_PID
# The run's parts carry a mark in their environment: the stand-ins "LUMVALE_RUN_PART=RUN_FOLDER/standins",
# the client and all it starts "LUMVALE_RUN_PART=RUN_FOLDER/client". Of the client's, only what runs in
# the process session of run.sh (RUN_PID) belongs to the run: the client, its session bus and keyring. A
# program the client opened for the person in a session of its own (a browser through the desktop's
# opener, a file manager) is theirs: it is left running and not waited for.
# The first form is run.sh's warden. Started in a session of its own (setsid), so that no signal to
# run.sh's process group reaches it (a terminal's Ctrl+C or hang-up, timeout, a job-control `kill %1`,
# even KILL), it prints "warden ready" (its output closes only as it ends) and waits until its input,
# a pipe that only run.sh holds open, closes: however run.sh ends, even by KILL. Then it ends the
# client's side as Ctrl+C from the terminal does (the client ends its work; its bus and keyring end
# after it), killing what still runs 10 s later, then the stand-ins by TERM. The data-plane stand-in
# removes its namespaces as it ends, which a loaded machine may make slow: the stand-ins are killed
# only if they still run a minute later.
# The second form prints what of the run still runs ("PID COMMAND") and what the data plane made on the
# machine that is left (each path, a namespace's as /run/netns/NAME), one a line, and exits 1 when there
# is any. The data plane lists what it makes in RUN_FOLDER/data_plane_made.txt before it makes it, so
# that also what a data plane killed during its set-up or at its limit left is named, and the processes
# that run in its namespaces are named by their namespace, also one whose environment cannot be read.
set -uo pipefail
left_only=false
if [ "${1:-}" = --left ]; then
  left_only=true
  shift
fi
run_dir=${1:?run folder}
run_pid=${2:?the pid of run.sh}
standins_mark="LUMVALE_RUN_PART=$run_dir/standins"
client_mark="LUMVALE_RUN_PART=$run_dir/client"

# The process session of PID, or nothing once it has ended.
session_of() {
  local stat session
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  read -r _ _ _ session _ <<<"${stat##*) }"
  echo "$session"
}
run_session=$(session_of "$run_pid")

# The pids of the processes whose environment holds MARK and, when SESSION is given, that run in it.
marked() {
  local environ pid
  for environ in $(grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ -z "${2:-}" ] || [ "$(session_of "$pid")" = "$2" ] || continue
    echo "$pid"
  done
}
# The run's own processes: its stand-ins and the client's side.
run_parts() {
  marked "$standins_mark"
  marked "$client_mark" "$run_session"
}

# end_parts SIGNAL SECONDS MARK [SESSION]: ends the processes that marked MARK [SESSION] finds by SIGNAL.
# All of them are stopped first, looking again until a look finds none new, so that none starts another
# unseen; then they take the signal, and what still runs SECONDS later is killed.
end_parts() {
  local signal=$1 seconds=$2
  shift 2
  local -A held=()
  local pid found=true
  while $found; do
    found=false
    for pid in $(marked "$@"); do
      [ -z "${held[$pid]:-}" ] || continue
      kill -STOP "$pid" 2>/dev/null || true
      held[$pid]=1
      found=true
    done
  done
  ((${#held[@]})) || return 0
  kill "-$signal" "${!held[@]}" 2>/dev/null || true
  kill -CONT "${!held[@]}" 2>/dev/null || true
  local limit=$((SECONDS + seconds))
  while [ -n "$(marked "$@")" ] && ((SECONDS < limit)); do read -rt 0.1 -u "$pause" _ || true; done
  kill -KILL $(marked "$@") 2>/dev/null || true
}

if $left_only; then
  left=false
  # What the data plane made, as it listed it (a pattern stands for its engines' sockets).
  made=()
  shopt -s nullglob
  while read -r pattern; do
    [ -z "$pattern" ] || made+=($pattern)
  done 2>/dev/null <"$run_dir/data_plane_made.txt"
  shopt -u nullglob
  in_namespaces() {
    local path
    for path in "${made[@]}"; do
      [[ "$path" != /run/netns/* ]] || ip netns pids "${path#/run/netns/}" 2>/dev/null
    done
  }
  declare -A named=()
  for pid in $(run_parts) $(in_namespaces); do
    [ -z "${named[$pid]:-}" ] || continue
    named[$pid]=1
    # (One that has just ended has no command line left.)
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || true
    [ -n "$command" ] || continue
    echo "$pid $command"
    left=true
  done
  for path in "${made[@]}"; do
    if [ -e "$path" ]; then
      echo "$path"
      left=true
    fi
  done
  ! $left
  exit
fi

# Between two looks it waits on a pipe that never answers, rather than starting a process for it.
exec {pause}<> <(:)
echo "warden ready"
while read -r _; do :; done
end_parts INT 10 "$client_mark" "$run_session"
end_parts TERM 60 "$standins_mark"
