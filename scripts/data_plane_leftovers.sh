#!/usr/bin/env bash
# What one test run's data-plane runs left behind: their network namespaces, engines
# (wireguard-go) and UAPI sockets.
#   scripts/data_plane_leftovers.sh MARK [--netns DIR] [--sockets DIR] [--records DIR] [--engines FILE]
# MARK ("NAME=VALUE") is an environment entry that every process of the test run inherits
# (scripts/test.sh exports one). Every name holds its run's tag ("lvdp-c-TAG" for the client
# namespace, "lvdpcTAG3" for an interface, its engine and its socket), and each run records the
# process that owns it in TMPDIR/lvdp-TAG/owner (its pid, then "locked"), which that process holds
# locked (flock) while it lives: a free lock tells that the owner is gone, whatever process has its
# pid now (a record without "locked" is an older build's, judged by its pid alone). A run whose
# owner is alive and lacks MARK
# belongs to someone else (a scripts/run.sh session, another test run): what it holds is left
# alone, and one line names it. Everything else is a leftover of the test run: a run whose
# owner carries MARK (it outlived the tests), whose owner is gone (ended before it cleaned up)
# or that has no record, and a name that holds no tag. Prints the leftovers and exits 1 when
# there are any.
# Where it looks (its own test moves it): the namespaces in /run/netns, the sockets in
# /var/run/wireguard, the records in TMPDIR (/tmp), the engines' interface names, one a line,
# from the running wireguard-go processes.
set -euo pipefail

mark=${1:?usage: data_plane_leftovers.sh NAME=VALUE [--netns DIR] [--sockets DIR] [--records DIR] [--engines FILE]}
shift
netns_dir=/run/netns
socket_dir=/var/run/wireguard
record_dir=${TMPDIR:-/tmp}
engines_file=""
while (($#)); do
  case "$1" in
    --netns) netns_dir=$2 ;;
    --sockets) socket_dir=$2 ;;
    --records) record_dir=$2 ;;
    --engines) engines_file=$2 ;;
    *) echo "data_plane_leftovers.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

# "KIND NAME" lines of everything of ours on the machine.
list_held() {
  local name
  for name in $(ls "$netns_dir" 2>/dev/null | grep -E '^lvdp' || true); do echo "namespace $name"; done
  if [ -n "$engines_file" ]; then
    sed 's/^/engine /' "$engines_file"
  else
    # "PID wireguard-go -f NAME": the interface is the last word.
    pgrep -a -x wireguard-go | awk '$NF ~ /^lvdp/ { print "engine " $NF }' || true
  fi
  for name in $(ls "$socket_dir" 2>/dev/null | grep -E '^lvdp' || true); do echo "socket $name"; done
}

# The run's tag in a name of ours, or nothing.
tag_of() {
  sed -nE 's/^lvdp-[crd]-([0-9a-f]{1,6})$/\1/p; s/^lvdp[cdu]([0-9a-f]{6})[0-9]+(\.sock)?$/\1/p' <<<"$1"
}

# Whether PID runs (a zombie has ended).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Whether the record RECORD is locked, as its live owner holds it.
locked() {
  local lock status=0
  exec {lock}<"$1" || return 1
  ! flock -n "$lock" || status=1
  exec {lock}<&-
  return "$status"
}

# Sorts the run of a tag: `foreign` takes the owner of someone else's live run, `why` the reason
# a run counts as this test run's.
declare -A foreign=() why=()
judge() {
  local tag=$1 owner
  [ -z "${foreign[$tag]+set}${why[$tag]+set}" ] || return 0
  owner=$(head -n 1 "$record_dir/lvdp-$tag/owner" 2>/dev/null || true)
  if ! [[ "$owner" =~ ^[0-9]+$ ]]; then
    why[$tag]="it has no owner record"
  elif { [ "$(sed -n 2p "$record_dir/lvdp-$tag/owner" 2>/dev/null)" = locked ] && ! locked "$record_dir/lvdp-$tag/owner"; } ||
    ! running "$owner"; then
    why[$tag]="its owner $owner is gone"
  elif tr '\0' '\n' 2>/dev/null <"/proc/$owner/environ" | grep -qxF -- "$mark"; then
    why[$tag]="its owner $owner, of this test run, still runs"
  else
    foreign[$tag]=$owner
  fi
}

leftovers=()
declare -A alone=()
while read -r kind name; do
  tag=$(tag_of "$name")
  if [ -z "$tag" ]; then
    leftovers+=("$kind $name (not a data-plane run's name)")
    continue
  fi
  judge "$tag"
  if [ -n "${foreign[$tag]+set}" ]; then
    alone[$tag]+="${alone[$tag]:+, }$kind $name"
  else
    leftovers+=("$kind $name (${why[$tag]})")
  fi
done < <(list_held)

for tag in "${!alone[@]}"; do
  owner=${foreign[$tag]}
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$owner/cmdline" || true)
  echo "left alone: the live data-plane run $tag of process $owner (${command% }): ${alone[$tag]}"
done
((${#leftovers[@]})) || exit 0
echo "the data-plane tests left behind:"
printf '  %s\n' "${leftovers[@]}"
exit 1
