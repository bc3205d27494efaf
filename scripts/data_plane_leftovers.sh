#!/usr/bin/env bash
# What one test run's data-plane runs left behind: their network namespaces, engines
# (wireguard-go) and UAPI sockets.
#   scripts/data_plane_leftovers.sh MARK [--program FILE] [--netns DIR] [--sockets DIR] [--records DIR]
#                                   [--engines FILE]
# MARK ("NAME=VALUE") is an environment entry that every process of the test run inherits
# (scripts/test.sh exports one). Every name holds its run's tag ("lvdp-c-TAG" for the client
# namespace, "lvdpcTAG3" for an interface, its engine and its socket), and each run records the
# process that owns it in the machine's records folder; which names are the data plane's and whose
# tag each holds (`--tag-of`), and whether a run's owner lives and carries MARK (`--judge-run`, by the
# rule the runs' own clear follows), are the data-plane stand-in program's word, never this script's.
# A run whose owner is alive and lacks MARK belongs to someone else (a scripts/run.sh session, another
# test run): what it holds is left alone, and one line names it. Everything else
# is a leftover of the test run: a run whose owner carries MARK (it outlived the tests), whose owner
# is gone (ended before it cleaned up) or that has no record, and a name that holds no tag. Prints
# the leftovers and exits 1 when there are any.
# The program is the dev build's (build/dev, which scripts/test.sh tests) unless given. Where it
# looks (its own test moves it): the namespaces in /run/netns, the sockets in /var/run/wireguard, the
# records where the program keeps them, the engines' interface names, one a line, from the running
# wireguard-go processes.
set -euo pipefail
source "$(dirname "$0")/data_plane_program.sh"

mark=${1:?usage: data_plane_leftovers.sh NAME=VALUE [--program FILE] [--netns DIR] [--sockets DIR] [--records DIR] [--engines FILE]}
shift
program=$(data_plane_program "$(dirname "$0")/../build/dev")
netns_dir=/run/netns
socket_dir=/var/run/wireguard
records=()
engines_file=""
while (($#)); do
  case "$1" in
    --program) program=$2 ;;
    --netns) netns_dir=$2 ;;
    --sockets) socket_dir=$2 ;;
    --records) records=(--records "$2") ;;
    --engines) engines_file=$2 ;;
    *) echo "data_plane_leftovers.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -x "$program" ] || { echo "data_plane_leftovers.sh: no data-plane stand-in program at $program" >&2; exit 2; }

# "KIND NAME" lines of every namespace, engine and socket on the machine.
list_held() {
  local name
  for name in $(ls "$netns_dir" 2>/dev/null || true); do echo "namespace $name"; done
  if [ -n "$engines_file" ]; then
    sed 's/^/engine /' "$engines_file"
  else
    # "PID wireguard-go -f NAME": the interface is the last word.
    pgrep -a -x wireguard-go | awk '{ print "engine " $NF }' || true
  fi
  for name in $(ls "$socket_dir" 2>/dev/null || true); do echo "socket $name"; done
}

# Sorts the run of a tag: `foreign` takes the owner of someone else's live run (empty while it is
# being made), `why` the reason a run counts as this test run's.
declare -A foreign=() why=()
judge() {
  local tag=$1 judgement owner
  [ -z "${foreign[$tag]+set}${why[$tag]+set}" ] || return 0
  judgement=$("$program" --judge-run "$tag" "${records[@]}" --marked "$mark") || exit 2
  read -r _ owner _ <<<"$judgement"
  case "$judgement" in
    none) why[$tag]="it has no owner record" ;;
    "gone "*) why[$tag]="its owner $owner is gone" ;;
    live) foreign[$tag]="" ;;
    "live "*" marked") why[$tag]="its owner $owner, of this test run, still runs" ;;
    *) foreign[$tag]=$owner ;;
  esac
}

mapfile -t held < <(list_held)
names=()
for line in "${held[@]}"; do names+=("${line#* }"); done
# The program's word on each name, in their order: its run's tag, "none" (the data plane's, no run's) or "other".
tags=()
((${#names[@]} == 0)) || mapfile -t tags < <("$program" --tag-of -- "${names[@]}")
((${#tags[@]} == ${#names[@]})) || { echo "data_plane_leftovers.sh: $program told the tags of ${#tags[@]} of ${#names[@]} names" >&2; exit 2; }
leftovers=()
declare -A alone=()
for index in "${!held[@]}"; do
  kind=${held[$index]%% *}
  name=${names[$index]}
  tag=${tags[$index]}
  case "$tag" in
    other) continue ;;
    none)
      leftovers+=("$kind $name (not a data-plane run's name)")
      continue
      ;;
  esac
  judge "$tag"
  if [ -n "${foreign[$tag]+set}" ]; then
    alone[$tag]+="${alone[$tag]:+, }$kind $name"
  else
    leftovers+=("$kind $name (${why[$tag]})")
  fi
done

for tag in "${!alone[@]}"; do
  owner=${foreign[$tag]}
  if [ -z "$owner" ]; then
    echo "left alone: the live data-plane run $tag, being made: ${alone[$tag]}"
    continue
  fi
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$owner/cmdline" || true)
  command=${command% }
  # (The recorded pid may have ended while a process it started holds the record locked.)
  echo "left alone: the live data-plane run $tag of process $owner (${command:-its pid has ended}): ${alone[$tag]}"
done
((${#leftovers[@]})) || exit 0
echo "the data-plane tests left behind:"
printf '  %s\n' "${leftovers[@]}"
exit 1
