# Sourced by the tests of how scripts/run.sh runs. make_run_copy makes, in the folder $work, a copy
# of run.sh beside the build's stand-ins, with set-up and build steps that do nothing, and with a
# client that runs until it is ended: it prints "client: running"; after Ctrl+C or TERM it takes a
# second over its ending, as the real client may while it ends its work, then says whether the
# control-plane stand-in still answers, and ends by the signal; a hang-up ends it at once. Two of
# the programs a run starts can be slowed (see slowed). The helpers look at the processes that carry
# the mark $mark in their environment.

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
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Waits until COMMAND... succeeds, for at most SECONDS; fails otherwise.
wait_until() {
  local seconds=$1
  shift
  local limit=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < limit)) || return 1
    sleep 0.1
  done
}

# A program of the run that can be slowed: once started, it makes the file $work/NAME-starting and,
# when the run's RUN_TEST_SLOW names it, waits five seconds (in this shell, so that ending the shell
# ends the wait) before it becomes the real program.
slowed() {
  local name=$1 real=$2 path=$3
  rm -f "$path"
  cat >"$path" <<SLOWED
#!/usr/bin/env bash
: >"$work/$name-starting"
if [ "\${RUN_TEST_SLOW:-}" = $name ]; then read -rt 5 <> <(:) || true; fi
exec "$real" "\$@"
SLOWED
  chmod +x "$path"
}

# make_run_copy RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER: the copy, as $work/scripts/run.sh;
# its slowed programs are the control-plane stand-in ("standins") and the keyring's daemon ("keyring",
# found on PATH="$work/bin:$PATH").
make_run_copy() {
  local programs
  programs=$(realpath "$3")
  mkdir -p "$work/scripts" "$work/build/local/standins" "$work/bin"
  cp "$1" "$work/scripts/run.sh"
  cp "$2" "$work/scripts/standins.sh"
  printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/setup.sh"
  printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/cmake"
  ln -s "$programs"/* "$work/build/local/standins/"
  slowed standins "$programs/lumvale_control_plane_standin" "$work/build/local/standins/lumvale_control_plane_standin"
  slowed keyring "$(command -v gnome-keyring-daemon)" "$work/bin/gnome-keyring-daemon"
  cat >"$work/build/local/lumvale" <<'CLIENT'
#!/usr/bin/env bash
api_host=$(sed -n 's/^ *"apiHost": "\(.*\)",$/\1/p' "$LUMVALE_LOCAL_DEPLOYMENT")
ended() {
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
echo "client: running"
while :; do sleep 0.1; done
CLIENT
  chmod +x "$work/scripts/"*.sh "$work/bin/cmake" "$work/build/local/lumvale"
}

# Starts the copy with ARGUMENTS, its output in OUT, as a terminal's foreground job: in a process
# group (and session) of its own, taking Ctrl+C unlike a background job of this script; with $mark,
# RUN_TEST_SLOW=$slow, and without a display or a desktop session bus. Sets run_pid.
start_run() {
  local out=$1
  shift
  env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$mark" \
    RUN_TEST_SLOW="${slow:-}" PATH="$work/bin:$PATH" setsid "$work/scripts/run.sh" "$@" >"$out" 2>&1 &
  run_pid=$!
}
