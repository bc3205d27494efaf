#!/usr/bin/env bash
# How scripts/run.sh ends from the terminal it runs in: after Ctrl+C and after a hang-up (the
# terminal closed), each the signal to run.sh's process group, as a terminal sends it. run.sh runs
# from a copy beside the build's stand-ins, with set-up and build steps that do nothing, without a
# desktop session bus (so with its keyring on a bus of its own), and with a client that runs until
# it is ended: after Ctrl+C it takes a second over its ending, as the real client may while it ends
# its work, then says whether the stand-ins still answer; a hang-up ends it at once. Each row:
# run.sh exits with 128 + the signal's number and prints no "Terminated"; after Ctrl+C the client
# ended while the stand-ins still ran; nothing of the run is left: no process that carries the
# row's mark (the client, the stand-ins, the keyring and its bus) and, over the data plane, none of
# the run's namespaces, their folders or its owner record. Each code and the ready account are
# printed once, in the lines the README shows.
#   run_ending_test.sh RUN_SCRIPT STANDINS_SCRIPT STANDIN_PROGRAMS_FOLDER
set -euo pipefail
run_script=${1:?the run script}
standins_script=${2:?the stand-ins script}
programs=$(realpath "${3:?the folder of the stand-in programs}")
work=$(mktemp -d)
run_pid=""
run_dir=""
mark=""
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# "PID COMMAND" of every process that carries the current row's mark in its environment.
marked() {
  local environ pid
  for environ in $(grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" || true)"
  done
}
# Ends what a failed row left: its process group, then whatever still carries its mark.
clean_up() {
  [ -z "$run_pid" ] || kill -KILL -- "-$run_pid" 2>/dev/null || true
  [ -z "$mark" ] || marked | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done
  [ -z "$run_dir" ] || rm -rf "$run_dir"
}
trap 'clean_up; rm -rf "$work"' EXIT

# Whether PID runs (a zombie has ended).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
run_ended() { ! running "$run_pid"; }
client_runs() { grep -q '^client: running$' "$work/out"; }
nothing_marked() { [ -z "$(marked)" ]; }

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

mkdir -p "$work/scripts" "$work/build/local" "$work/bin"
cp "$run_script" "$work/scripts/run.sh"
cp "$standins_script" "$work/scripts/standins.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/setup.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/cmake"
ln -s "$programs" "$work/build/local/standins"
cat >"$work/build/local/lumvale" <<'CLIENT'
#!/usr/bin/env bash
# The client: runs until it is ended. After Ctrl+C it takes a second over its ending, then says
# whether the control-plane stand-in still answers, and ends by the signal.
api_host=$(sed -n 's/^ *"apiHost": "\(.*\)",$/\1/p' "$LUMVALE_LOCAL_DEPLOYMENT")
ended() {
  sleep 1
  if (exec 3<>"/dev/tcp/127.0.0.1/${api_host##*:}") 2>/dev/null; then
    echo "client: ended while the stand-ins ran"
  else
    echo "client: ended after the stand-ins"
  fi
  trap - INT
  kill -INT $$
}
trap ended INT
echo "client: running"
while :; do sleep 0.1; done
CLIENT
chmod +x "$work/scripts/"*.sh "$work/bin/cmake" "$work/build/local/lumvale"

# NAME | SIGNAL
while IFS='|' read -r name signal; do
  mark="LUMVALE_RUN_ENDING_TEST=$$-$signal"
  # In a process group (and session) of its own, as a terminal's foreground job, which unlike a
  # background job of this script takes Ctrl+C; without a display or a desktop session bus.
  : >"$work/out"
  env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$mark" \
    PATH="$work/bin:$PATH" setsid "$work/scripts/run.sh" >"$work/out" 2>&1 &
  run_pid=$!
  wait_until 120 eval 'client_runs || run_ended' || true
  run_dir=$(sed -n "s/^run.sh: this run's folder is kept: //p" "$work/out" | head -n 1)
  if ! client_runs; then
    fail "$name: the client never ran"
    cat "$work/out"
    break
  fi
  kill "-$signal" -- "-$run_pid"
  # (Without the shell's note that its job ended by the signal.)
  wait_until 60 run_ended 2>/dev/null || fail "$name: run.sh still runs a minute after"
  status=0
  wait "$run_pid" 2>/dev/null || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected"
  ! grep -n 'Terminated' "$work/out" || fail "$name: a \"Terminated\" line"
  if [ "$signal" = INT ]; then
    # The client's end comes before run.sh's line that everything has ended.
    order=$(grep -E '^(client: ended|run.sh: the client and the stand-ins have ended)' "$work/out" || true)
    [ "$order" = $'client: ended while the stand-ins ran\nrun.sh: the client and the stand-ins have ended' ] ||
      fail "$name: the ends in this order: ${order//$'\n'/; }"
  fi
  # The keyring's daemon ends once its bus has gone.
  wait_until 10 nothing_marked || fail "$name: still running: $(marked | tr '\n' ';')"
  tag=$(sed -n 's/^client namespace: lvdp-c-//p' "$run_dir/standins.out")
  if [ -n "$tag" ]; then
    for left in /run/netns/lvdp-{c,r,d}-"$tag" /etc/netns/lvdp-{c,r,d}-"$tag" "${TMPDIR:-/tmp}/lvdp-$tag"; do
      [ ! -e "$left" ] || fail "$name: $left is left"
    done
  fi
  for line in 'access code: [0-9A-Z]{8}' 'ready account: .* password .*, bound device: .*' \
    'binding code: [0-9A-Z]{8}, unbound device: .*'; do
    [ "$(grep -c "${line%%: *}: " "$work/out")" = 1 ] || fail "$name: \"${line%%: *}\" is not printed once"
    grep -qxE "$line" "$work/out" || fail "$name: no line \"$line\""
  done
  if ((failures)); then
    echo "run.sh printed:"
    cat "$work/out"
  fi
  clean_up
  run_pid=""
  mark=""
  run_dir=""
done <<'ROWS'
Ctrl+C|INT
hang-up|HUP
ROWS

((failures == 0)) || exit 1
echo "run.sh ends cleanly after Ctrl+C and after a hang-up"
