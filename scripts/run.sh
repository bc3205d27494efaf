#!/usr/bin/env bash
# The main job: installs what running needs and is missing (scripts/setup.sh run), builds
# the client (the "local" preset: an optimised build that may take its deployment from a
# local file) with JOBS jobs (default: every core), starts every stand-in it needs through
# scripts/standins.sh (printing the access code that joins the stand-ins' network and the
# ready account to sign in with), and runs the client against them:
#   [JOBS=N] scripts/run.sh [--loopback] [--two-step] [--] [CLIENT ARGUMENTS...]
#   scripts/run.sh --help | -h
# --help (or -h) prints the usage and ends; an option it does not know ends it with its usage
# on the error output (exit 2). Either way nothing is installed or built.
# Where the machine allows it (root, network namespaces, /dev/net/tun, wireguard-go, nft),
# the client's traffic goes through a real WireGuard tunnel to the gateway device's
# stand-in: the stand-ins and the client run in the data plane's client namespace, and
# the tunnel takes the relay's namespace or, once a P2P round promoted it on the engine's
# own handshake, the direct path.
# Otherwise, or with --loopback, everything stays on this machine's loopback and no
# tunnel carries traffic. Either way one line says which it is.
# With --two-step the ready account's password sign-in asks for the code it mails.
# Every run has a folder of its own, kept after it ends: the stand-ins' logs, test CAs and
# keys, the mailbox (every code and link the control plane mails, also printed here as it
# is sent), and the client's profile (its data and log), fresh for the fresh stand-ins.
# The client's secure storage uses the desktop session's Secret Service when there is
# one; otherwise the client runs on a session bus of its own with a throw-away keyring
# in the run folder, unlocked for the run, so no password dialog appears; the bus writes its log there.
# Without a display it runs offscreen. Ctrl+C, or closing the terminal, ends the client, then the
# stand-ins, which remove what they made; after Ctrl+C it exits 130. Any other end of this script, by
# a signal to it or to its process group (TERM from timeout or a job-control `kill %1`, QUIT, KILL),
# ends them as well, within seconds; once the end has begun, further signals do not cut it short. A run
# started with hang-ups ignored (`nohup scripts/run.sh &`) keeps running when its terminal closes.
# What the client opens for the person (a browser for a sign-in) is opened outside the run: in the
# namespaces and the environment this script was started in, in a session of its own, so it keeps
# running however the run ends. The closing line says whether anything of the run is still running or
# left, naming it (then the exit status is not 0); its warden prints it, also after a KILL of this
# script.
# On loopback the stand-ins take fixed ports: while another run holds them, it ends naming that run,
# before building when --loopback asked for it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Started with hang-ups ignored, as `nohup` starts it: the client keeps them ignored.
hup_ignored=false
[ -z "$(trap -p HUP)" ] || hup_ignored=true
usage() {
  echo "usage: [JOBS=N] scripts/run.sh [--loopback] [--two-step] [--] [CLIENT ARGUMENTS...]"
  echo "  -h, --help  print this usage and end"
  echo "  --loopback  keep the client's traffic on this machine's loopback (no tunnel)"
  echo "  --two-step  the ready account's password sign-in asks for the code it mails"
  echo "  --          what follows goes to the client as it is"
}
loopback_asked=false
two_step=()
while (($#)); do
  case "$1" in
    --loopback) loopback_asked=true ;;
    --two-step) two_step=(--two-step) ;;
    -h | --help)
      usage
      exit 0
      ;;
    --)
      shift
      break
      ;;
    -*)
      echo "run.sh: unknown option: $1" >&2
      usage >&2
      exit 2
      ;;
    *) break ;;
  esac
  shift
done
jobs=${JOBS:-$(nproc)}

scripts/setup.sh run

# On loopback the gateway device's stand-in listens on fixed ports of 127.0.0.1 (its program's TCP
# 58080 and 7890, UDP 59491 and 62000): one run on loopback at a time. They are the ports the client
# talks to on a real device, so they cannot move; 58080 and 59491 lie in the kernel's usual range of
# ephemeral ports, where another program's socket may hold one by chance: that program is named.
device_ports=(58080 7890 59491 62000)
# Ends this run when a port of the gateway device's stand-in is taken, naming what holds it: another
# run (its script's pid and its folder, from the mark in its stand-ins' environment) or a program.
# Taken means held on 127.0.0.1 or on every address: a socket on another loopback address (a test's
# stand-in on 127.x.y.z) leaves the stand-in's own bind free.
refuse_taken_ports() {
  local filter="" port netid local_address holder pid folder ancestor
  for port in "${device_ports[@]}"; do filter+="${filter:+ or }sport = :$port"; done
  read -r netid _ _ _ local_address _ holder < <(ss -Hlntup "( $filter ) and ( src 127.0.0.1 or src 0.0.0.0 or src [::] )") ||
    return 0
  pid=$(grep -o 'pid=[0-9]*' <<<"$holder" | head -n 1) || true
  pid=${pid#pid=}
  folder=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n 's#^LUMVALE_RUN_PART=\(.*\)/standins$#\1#p') || true
  ancestor=$pid
  while [ -n "$folder" ] && [ "${ancestor:-1}" -gt 1 ]; do
    if tr '\0' ' ' 2>/dev/null <"/proc/$ancestor/cmdline" | grep -q 'scripts/run\.sh'; then
      echo "run.sh: another run holds the stand-ins' ports ($netid $local_address): scripts/run.sh with pid $ancestor," \
        "its folder $folder; end it (Ctrl+C in its terminal, or kill $ancestor) and start again" >&2
      exit 1
    fi
    ancestor=$(cat "/proc/$ancestor/stat" 2>/dev/null) || ancestor=""
    read -r _ ancestor _ <<<"${ancestor##*) }"
  done
  echo "run.sh: the gateway device stand-in's port $netid $local_address is taken by ${holder:-a program of another user}" >&2
  exit 1
}
# The data-plane stand-in of the run's build: it tells whether the data plane can carry the run (and
# the warden, scripts/run_end.sh, finds, ends and tells the run's parts with the same build's).
source scripts/data_plane_program.sh
data_plane_program=$(data_plane_program build/local)
# Whether this run stays on loopback and why: "as asked", "since WHAT IS MISSING" or none (the data plane carries it).
loopback=""
mode_known=false
know_the_mode() {
  ! $mode_known || return 0
  mode_known=true
  local missing
  if $loopback_asked; then
    loopback="as asked"
  elif ! missing=$("$data_plane_program" --check); then
    loopback="since ${missing:-the data plane cannot run here}"
  fi
  [ -z "$loopback" ] || refuse_taken_ports
}
# Asked for loopback, taken ports end the run at once; otherwise only this build's data-plane stand-in
# can tell whether the data plane runs here (an earlier build's may answer for other needs).
if $loopback_asked; then
  know_the_mode
fi

echo "run.sh: building the client with $jobs jobs (JOBS=N scripts/run.sh to change)"
# Configuring takes seconds: only a build folder that is not configured yet, or older than the
# presets, is configured here; the build configures again by itself when a CMake file changed.
if [ ! -f build/local/build.ninja ] || [ CMakePresets.json -nt build/local/CMakeCache.txt ]; then
  cmake --preset local >/dev/null
fi
cmake --build build/local -j "$jobs"
# The client's platform, for the client alone: what it opens for the person keeps this environment's.
platform=${QT_QPA_PLATFORM:-}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  platform=${platform:-offscreen}
  echo "run.sh: no display: the client runs offscreen"
fi
stop_line="run.sh: to stop, press Ctrl+C here (it ends the client and the stand-ins cleanly)"
# Offscreen there is no tray; on a display, only a desktop with a tray host shows one.
if [ "$platform" != offscreen ]; then
  stop_line+=" or, where the desktop has a tray, use the tray icon's \"Exit\""
fi

know_the_mode
mode=(--data-plane)
if [ -n "$loopback" ]; then
  mode=()
  echo "run.sh: on loopback, $loopback: no tunnel carries the client's traffic"
else
  echo "run.sh: the client's traffic goes through a real WireGuard tunnel to the device's stand-in," \
    "through the relay or, once promoted, straight (without the obfuscation; --loopback keeps it on loopback)"
fi

run_dir=$(mktemp -d -t lumvale-run.XXXXXX)
mailbox="$run_dir/mailbox.txt"
profile="$run_dir/client"
data="$profile/share/lumvale"
summary() {
  echo "run.sh: this run's folder is kept: $run_dir"
  echo "  the stand-ins' logs:  $run_dir/*.log (all they printed: $run_dir/standins.out)"
  echo "  the mailbox:          $mailbox"
  echo "  the client's data:    $data"
  echo "  the client's log:     $data/logs/Lumvale_win_log.txt"
}
# The lines that close the run's output, after the closing line.
epilogue() {
  summary
  echo "run.sh: to start over with a fresh profile, run scripts/run.sh again: every run gets fresh stand-ins" \
    "and a fresh profile"
}
# What makes up the run, each part with a mark in its environment: the stand-ins and the client with
# whatever it starts (scripts/run_end.sh tells which of those are the run's own).
standins_mark="LUMVALE_RUN_PART=$run_dir/standins"
client_mark="LUMVALE_RUN_PART=$run_dir/client"
# The run's lifeline: a pipe that only this script holds open (its children do not inherit it), so
# it closes when this script ends, however it ends: an ending trap can be skipped (a closing terminal
# may end the shell before it runs it) and KILL runs none. The warden at its far end, in a session of
# its own, then ends the client and the stand-ins and prints the closing lines on this script's output,
# which it is given (the lines that follow the closing line go to it down the lifeline). The run starts
# nothing before the warden is there. Its other pipe says it is ready and, last, whether anything is
# left; it closes when the warden ends: this script waits for that, not for its pid, which bash may
# have forgotten once it ended. Bash also forgets the warden's pipes once it has seen it end, so they
# are taken at once: a warden that could not start shows as pipes gone or a first line that never came.
exec {output}>&1
coproc warden { exec setsid scripts/run_end.sh "$run_dir" "$$" 3>&1 >&"$output" 2>"$run_dir/warden.log"; }
lifeline=${warden[1]:-}
warden_output=""
{ exec {warden_output}<&"${warden[0]:-}"; } 2>/dev/null || true
exec {output}>&-
ready=""
[ -z "$warden_output" ] || read -r -u "$warden_output" ready || true
if [ "$ready" != "warden ready" ]; then
  reason=$(cat "$run_dir/warden.log" 2>/dev/null) || true
  echo "run.sh: its warden (scripts/run_end.sh), which ends the run however this script ends, did not start:" \
    "${reason:-it ended without a word}" >&2
  echo "run.sh: nothing was started; this run's folder is kept: $run_dir" >&2
  exit 1
fi
epilogue >&"$lifeline"
# The run's end, however it begins: this script's own exit (with its status) or an ending signal (with
# 128 and the signal's number). Once it has begun, nothing cuts it short: a second Ctrl+C, the shell's
# and the kernel's hang-ups of a closing terminal, timeout's TERM to this script and, at the same
# instant, to its group. So each of those signals has a trap from here on: bash, ending on one by itself,
# would run this end as its EXIT trap and die at once of a second one that came before the end had
# ignored them. A trapped signal is only noted, and bash runs its trap before its next command; one that
# came before the end ignored them runs its trap there, that is, the whole end, which exits, so the end it
# came into never goes on. Bash warns of a signal noted while it was being ignored, whose trap is gone:
# the command after the ignoring takes that warning, as the signal is ignored as meant.
finish() {
  { trap '' INT TERM HUP QUIT; :; } 2>/dev/null
  # (An end begun by a signal ends with exit, which would begin it again.)
  trap - EXIT
  local status=$1
  exec {lifeline}>&- 2>/dev/null || true
  local verdict="" line
  while read -r -u "$warden_output" line 2>/dev/null; do verdict=$line; done
  case "$verdict" in
    ended) ;;
    left) ((status)) || status=1 ;;
    *)
      # The warden is gone: this script says what of the run it left.
      scripts/run_end.sh --close "$run_dir" "$$" || ((status)) || status=1
      epilogue
      ;;
  esac
  exit "$status"
}
trap 'finish "$?"' EXIT
# Bash left to itself ends on Ctrl+C only when the command it waits for dies of it; one that
# ends by itself at that moment (a look for the stand-ins' ready line) lets the run go on, the
# Ctrl+C lost; and it ignores QUIT. The traps end it whatever the command did.
trap 'finish 130' INT
trap 'finish 143' TERM
trap 'finish 129' HUP
trap 'finish 131' QUIT
# Runs COMMAND ARGUMENTS... as a step of the run's start, beside this script, which waits for it:
# a signal to the process group that ends a command in the foreground (the trap then ends the run)
# would have bash report that command's end by it ("Terminated", "Hangup") on the terminal.
step() {
  "$@" &
  wait "$!"
}

# The stand-ins live until the client ends. They run in a session of their own, so the terminal's
# Ctrl+C and hang-up reach the client alone and the stand-ins end after it (by the warden): the data
# plane, ending on the terminal's signal, would end whatever runs in its namespaces, the client
# still ending its work among them, and a hang-up ended it before it removed its namespaces.
env "$standins_mark" setsid scripts/standins.sh build/local "$run_dir" "${mode[@]}" "${two_step[@]}" >"$run_dir/standins.out" 2>&1 &
standins_pid=$!
until step grep -qs '^stand-ins ready$' "$run_dir/standins.out"; do
  if ! kill -0 "$standins_pid" 2>/dev/null; then
    step cat "$run_dir/standins.out" >&2
    exit 1
  fi
  step sleep 0.1
done
# What the stand-ins printed, then, once and together, what a person needs of it.
needed='^(access code|ready account|binding code|mailbox): '
step grep -vE "$needed" "$run_dir/standins.out" || true
echo
step grep -E "$needed" "$run_dir/standins.out"
# Each mail as it is sent.
env "$standins_mark" tail -n +1 -F "$mailbox" 2>/dev/null &

if ((${#two_step[@]})); then
  echo "run.sh: the ready account's sign-in asks for a second step: pick \"Email\" on that page; its code appears here"
else
  echo "run.sh: the ready account signs in with its password alone (scripts/run.sh --two-step adds the mailed second step)"
fi
echo "run.sh: every code or link the control plane mails appears here as it is sent, and in $mailbox"
summary
echo "$stop_line"
echo

# What the client opens for the person, the desktop's opener (as the client's toolkit finds it: xdg-open,
# else the program DEFAULT_BROWSER or BROWSER names) opens outside the run: the client's xdg-open hands
# the address to the run's opener, started here, before the client's own environment is made, and
# outside the data plane's namespaces. Without an opener here, the client has none either.
client_environment=("$client_mark")
[ -z "$platform" ] || client_environment+=("QT_QPA_PLATFORM=$platform")
if desktop_opener=$(type -P xdg-open || type -P "${DEFAULT_BROWSER:-${BROWSER:-}}"); then
  # Opened here, for reading and writing, before the opener starts: a request the client makes at once
  # waits in the pipe for the opener (a pipe that nobody holds open drops what is written to it).
  step mkfifo -m 0600 "$run_dir/opener"
  exec {requests}<>"$run_dir/opener"
  env "$standins_mark" setsid scripts/run_opener.sh "$desktop_opener" <&"$requests" >"$run_dir/opener.log" 2>&1 &
  exec {requests}<&-
  client_environment+=("PATH=$PWD/scripts/opener:$PATH" "LUMVALE_RUN_OPENER=$run_dir/opener")
fi

export LUMVALE_LOCAL_DEPLOYMENT="$run_dir/deployment.json"
# A fresh profile for the fresh stand-ins (the home stays, and with it the display's authority).
export XDG_DATA_HOME="$profile/share" XDG_CONFIG_HOME="$profile/config" XDG_CACHE_HOME="$profile/cache"
step mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# Qt keeps its per-user sockets and locks there; a session without one gets a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run_dir/runtime"
  step mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi
launch=(env --default-signal=INT,QUIT "${client_environment[@]}")
if ((${#mode[@]})); then
  # The client's sockets and its tunnel live in the client namespace.
  client_namespace=$(sed -n 's/^client namespace: //p' "$run_dir/standins.out")
  export LUMVALE_DATA_PLANE_NAMESPACE="$client_namespace"
  launch+=(ip netns exec "$client_namespace")
fi
desktop_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] &&
    [[ $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null) = *"boolean true"* ]]
}
if desktop_secret_service; then
  echo "run.sh: secure storage: the Secret Service of your desktop session"
else
  bus_log="$run_dir/keyring/bus.log"
  echo "run.sh: secure storage: a throw-away keyring in $run_dir/keyring, unlocked for this run, on a session bus of its own" \
    "(its log: $bus_log)"
  step mkdir -m 0700 -p "$run_dir/keyring/runtime"
  # The bus's socket may be an abstract one, which only its own network namespace sees:
  # the bus starts where the client runs. The session's starter and its bus ignore the terminal's
  # Ctrl+C and hang-up, so the starter ends the bus once the client has ended (the bus daemon
  # would take a hang-up for a reload and outlive the run). They end the keyring's start as they
  # end the client: a start that outlived them would start the client after the run had ended.
  # A run started with hang-ups ignored keeps them ignored there too.
  # What the starter and its bus say (a limit of open files it may not raise, a reload on a hang-up)
  # goes to the bus's log, not to the terminal: the client's output and error output pass them by, on
  # descriptors 3 and 4, and the keyring's start and the client take them back.
  client_signals=INT,HUP
  ! $hup_ignored || client_signals=INT
  launch+=(env --ignore-signal=INT,HUP bash -c 'exec 3>&1 4>&2 >>"$0" 2>&1; exec "$@"' "$bus_log"
    dbus-run-session -- env --default-signal="$client_signals" bash -c '
    exec >&3 2>&4 3>&- 4>&-
    printf "lumvale-run" | XDG_DATA_HOME="$0" XDG_RUNTIME_DIR="$0/runtime" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' "$run_dir/keyring")
fi
# The client runs beside this script, which waits for it, so that a signal to this script alone ends
# the run at once (the warden ends the client). It takes the terminal's Ctrl+C, as a command in the
# foreground does.
"${launch[@]}" build/local/lumvale "$@" <&0 &
wait $!
