# Sourced by the tests of how scripts/run.sh runs. make_run_copy makes, in the folder $work, a copy
# of run.sh beside the build's stand-ins, with set-up and build steps that do nothing, and with a
# client that runs until it is ended: it prints "client: running"; after Ctrl+C or TERM it takes a
# second over its ending, as the real client may while it ends its work (held until the file
# $RUN_TEST_ROW/client-release exists, once it has made $RUN_TEST_ROW/client-ending, when the run's
# RUN_TEST_HOLD_END is set), then says whether the control-plane stand-in still answers, and ends by
# the signal; a hang-up ends it at once. When the run's RUN_TEST_OPENS is set, the client first opens
# the address $opened_address for the person as the client's toolkit does, through the xdg-open it
# finds first on its PATH, in a session of its own; the desktop's xdg-open here is the program of
# opened. Two of the programs a run starts can be held (see slowed). A run keeps its notes in the
# folder $row ($work unless set). The helpers look at the processes that carry the mark $mark in
# their environment.

# Runs the test again (SCRIPT ARGUMENTS...) in a network namespace of its own, unless it runs in one
# already, so that the fixed loopback ports of its runs are free of others; there, brings loopback up.
# Root keeps its powers there (the data plane needs them).
in_own_network_namespace() {
  if [ -z "${RUN_TEST_OWN_NAMESPACE:-}" ]; then
    local unshare=(unshare --net)
    [ "$(id -u)" = 0 ] || unshare=(unshare --map-root-user --net)
    RUN_TEST_OWN_NAMESPACE=1 exec "${unshare[@]}" bash "$@"
  fi
  ip link set lo up
}

# The start of a test whose runs go in a network namespace of its own: there, $work, $mark (NAME=the
# test's pid), the copy (make_run_copy) and a trap that ends what its runs left.
#   set_up_test NAME TEST_SCRIPT RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set_up_test() {
  local name=$1
  shift
  in_own_network_namespace "$@"
  shift
  work=$(mktemp -d)
  # The runs' folders go in the test's own (a data-plane run's owner record stays in the machine's
  # run folder, whatever the run's temporary folder).
  run_tmp="$work/tmp"
  mkdir "$run_tmp"
  run_pid=""
  mark="$name=$$"
  trap 'kill_marked; rm -rf "$work"' EXIT
  make_run_copy "${1:?the run script}" "${2:?the stand-ins script}" "${3:?the folder of the stand-in programs}"
}

# "PID COMMAND" of every process that carries $mark in its environment.
marked() {
  local environ pid
  for environ in $(grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" || true)"
  done
}
nothing_marked() { [ -z "$(marked)" ]; }
kill_marked() { marked | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done; }

# Whether PID runs (a zombie has ended).
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Whether FILE holds the line LINE.
has_line() {
  local line
  [ -e "$1" ] || return 1
  while IFS= read -r line; do [ "$line" != "$2" ] || return 0; done <"$1"
  return 1
}

# Waits until COMMAND... succeeds, for at most SECONDS; fails otherwise. Between two looks it waits
# on a pipe that never answers: many runs side by side look often without starting a process for it.
wait_until() {
  local seconds=$1 pause status=0
  shift
  local limit=$((SECONDS + seconds))
  exec {pause}<> <(:)
  until "$@"; do
    ((SECONDS < limit)) || { status=1; break; }
    read -rt 0.1 -u "$pause" _ || true
  done
  exec {pause}<&-
  return "$status"
}

# A program of the run that can be held: once started, it makes the file $RUN_TEST_ROW/NAME-starting
# and, when the run's RUN_TEST_SLOW names it, waits until it is ended (in this shell, so that ending the
# shell ends the wait); otherwise it becomes the real program.
slowed() {
  local name=$1 real=$2 path=$3
  rm -f "$path"
  cat >"$path" <<SLOWED
#!/usr/bin/env bash
: >"\$RUN_TEST_ROW/$name-starting"
[ "\${RUN_TEST_SLOW:-}" != $name ] || read -r _ <> <(:)
exec "$real" "\$@"
SLOWED
  chmod +x "$path"
}

# The copy's `ip` (found on PATH="$work/bin:$PATH" by the data plane too): when the run's RUN_TEST_SLOW is
# "dataplane", the data plane's set-up is held as it comes to make its relay namespace, once it made the
# client's: it makes the file $RUN_TEST_ROW/dataplane-starting and waits until it is ended. Otherwise,
# and for every other command, it is the real `ip`.
held_ip() {
  cat >"$1" <<HELD
#!/usr/bin/env bash
if [ "\${RUN_TEST_SLOW:-}" = dataplane ] && [ "\$1 \$2" = "netns add" ] && [[ "\${3:-}" = lvdp-r-* ]]; then
  : >"\$RUN_TEST_ROW/dataplane-starting"
  read -r _ <> <(:)
fi
exec "$(command -v ip)" "\$@"
HELD
  chmod +x "$1"
}

# The address the client opens: what a shell would take for commands, quotes and words stays the one
# argument it was.
# shellcheck disable=SC2016
opened_address='https://sign-in.example/start?state=a b&next=$(touch opened-by-a-shell)`id`;"x'"'"'y'
# What the client opens for the person, as the desktop's opener starting a browser for a sign-in: it
# writes its arguments, one a line, to $RUN_TEST_ROW/opened-address and its pid to
# $RUN_TEST_ROW/opened-pid, notes each ending signal it takes in $RUN_TEST_ROW/opened-signals and runs
# until it is killed.
opened() {
  cat >"$1" <<'OPENED'
#!/usr/bin/env bash
for signal in INT HUP TERM QUIT; do trap "echo $signal >>'$RUN_TEST_ROW/opened-signals'" "$signal"; done
mkfifo "$RUN_TEST_ROW/opened-fifo"
printf '%s\n' "$@" >"$RUN_TEST_ROW/opened-address"
echo $$ >"$RUN_TEST_ROW/opened-pid"
while :; do read -r _ <>"$RUN_TEST_ROW/opened-fifo" || true; done
OPENED
  chmod +x "$1"
}

# make_run_copy RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER: the copy, as $work/scripts/run.sh;
# its held programs are the control-plane stand-in ("standins") and the keyring's daemon ("keyring",
# found on PATH="$work/bin:$PATH").
make_run_copy() {
  local programs
  programs=$(realpath "$3")
  mkdir -p "$work/scripts" "$work/build/local/standins" "$work/bin"
  cp "$1" "$work/scripts/run.sh"
  cp "$2" "$work/scripts/standins.sh"
  cp "$(dirname "$1")/run_end.sh" "$(dirname "$1")/run_opener.sh" "$(dirname "$1")/data_plane_program.sh" "$work/scripts/"
  cp -r "$(dirname "$1")/opener" "$work/scripts/"
  printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/setup.sh"
  printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/cmake"
  ln -s "$programs"/* "$work/build/local/standins/"
  slowed standins "$programs/lumvale_control_plane_standin" "$work/build/local/standins/lumvale_control_plane_standin"
  slowed keyring "$(command -v gnome-keyring-daemon)" "$work/bin/gnome-keyring-daemon"
  opened "$work/bin/xdg-open"
  held_ip "$work/bin/ip"
  cat >"$work/build/local/lumvale" <<'CLIENT'
#!/usr/bin/env bash
api_host=$(sed -n 's/^ *"apiHost": "\(.*\)",$/\1/p' "$LUMVALE_LOCAL_DEPLOYMENT")
# It ends once, on whichever of the two signals comes first.
ended() {
  trap '' INT TERM
  if [ -n "${RUN_TEST_HOLD_END:-}" ]; then
    : >"$RUN_TEST_ROW/client-ending"
    until [ -e "$RUN_TEST_ROW/client-release" ]; do read -rt 0.1 -u 3 _ || true; done
  fi
  # Not a wait for anything: a client slow to end, so that a run that ends the stand-ins or says
  # it has ended without waiting for the client shows in the line below and in the output's order.
  sleep 1
  if (exec 3<>"/dev/tcp/127.0.0.1/${api_host##*:}") 2>/dev/null; then
    echo "client: ended while the stand-ins ran"
  else
    echo "client: ended after the stand-ins"
  fi
  trap - "$1"
  kill "-$1" $$
}
trap 'ended INT' INT
trap 'ended TERM' TERM
exec 3<> <(:)
if [ -n "${RUN_TEST_OPENS:-}" ]; then
  setsid -f xdg-open "$RUN_TEST_OPENS"
  until [ -s "$RUN_TEST_ROW/opened-pid" ]; do read -rt 0.05 -u 3 _ || true; done
fi
echo "client: running"
while :; do read -r -u 3 _ || true; done
CLIENT
  chmod +x "$work/scripts/"*.sh "$work/bin/cmake" "$work/build/local/lumvale"
}

# Starts the copy with ARGUMENTS, its output in OUT, as a terminal's foreground job: in a process
# group (and session) of its own, taking Ctrl+C and QUIT unlike a background job of this script, and
# ignoring the signals $ignored names (HUP: as `nohup` starts it); with $mark, RUN_TEST_ROW=$row,
# RUN_TEST_SLOW=$slow, RUN_TEST_OPENS=$opened_address when $opens is set, RUN_TEST_HOLD_END=$hold,
# TMPDIR=$run_tmp when that is set, and without a display or a desktop session bus. Sets run_pid.
start_run() {
  local out=$1
  shift
  local environment=(-u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$mark" RUN_TEST_ROW="${row:-$work}"
    RUN_TEST_SLOW="${slow:-}" RUN_TEST_OPENS="${opens:+$opened_address}" RUN_TEST_HOLD_END="${hold:-}"
    PATH="$work/bin:$PATH")
  [ -z "${run_tmp:-}" ] || environment+=(TMPDIR="$run_tmp")
  [ -z "${ignored:-}" ] || environment=(--ignore-signal="$ignored" "${environment[@]}")
  env --default-signal=INT,QUIT "${environment[@]}" setsid "$work/scripts/run.sh" "$@" >"$out" 2>&1 &
  run_pid=$!
}

# How long a run's end may take: the warden's allowances for the client's and the stand-ins' ends, as
# the copy's run_end.sh gives them, and a minute more for its looks, kills and checks around them on a
# loaded machine.
ending_limit() {
  local side allowance limit=60
  for side in client standins; do
    allowance=$(sed -n "s/^${side}_allowance=\([0-9][0-9]*\)$/\1/p" "$work/scripts/run_end.sh")
    [ -n "$allowance" ] || { echo "run_end.sh gives no ${side}_allowance" >&2; return 1; }
    limit=$((limit + allowance))
  done
  echo "$limit"
}

# Why a run's awaited moment did not come, in $why: run.sh had exited (its status and its last line) or
# the SECONDS of the wait ran out while it ran. Forgets run_pid once run.sh was waited for (so not in
# a command substitution, whose shell cannot wait for it).
why_not_yet() {
  local last
  last=$(tail -n 1 "$1" 2>/dev/null) || true
  if running "$run_pid"; then
    why="it did not come within $2 s; run.sh still runs, its last line: \"$last\""
  else
    local status=0
    wait "$run_pid" 2>/dev/null || status=$?
    run_pid=""
    why="run.sh had exited with $status, its last line: \"$last\""
  fi
}
