#!/usr/bin/env bash
# Starts every stand-in the client needs, from the build folder BUILD, keeping their
# logs, test certificate authorities and keys in the folder RUN:
#   scripts/standins.sh BUILD RUN [DEVICE_ADDRESS | --data-plane] [--two-step]
# the gateway device's stand-in (P2P agent, relay mapping, removal port), the in-memory
# control plane with the sign-in provider's stand-in beside it (its one network's
# connection targets that device; its ready account has that device bound; it serves the
# product pictures it names on its own origin, the deployment's API host; each run draws
# a fresh access code), the update host's stand-in (offering nothing newer) and the
# public-address services' stand-in. It writes RUN/deployment.json, the local deployment
# that points a client built with LUMVALE_LOCAL_DEPLOYMENT=ON at them, then prints
# "access code: XXXXXXXX", "ready account: ADDRESS password PASSWORD, bound device: NAME",
# "binding code: XXXXXXXX, unbound device: NAME" (a second device, bound to nobody, that
# this code binds), "mailbox: RUN/mailbox.txt" (every code and link the control plane mails
# is appended there as "mail to ADDRESS (KIND): CODE"), "deployment: RUN/deployment.json"
# and "stand-ins ready", and runs until it is ended, ending the stand-ins with it. With
# --two-step the ready account's password sign-ins ask for the second step's mailed code.
# The gateway device's stand-in listens on fixed ports of DEVICE_ADDRESS (127.0.0.1 unless
# given): runs side by side need loopback addresses of their own.
# With --data-plane (root, network namespaces, /dev/net/tun, wireguard-go and nft needed) the
# data plane's stand-in takes the device's place: a client, a relay and a device
# namespace, the device's real WireGuard peers with its services on its tunnel address,
# and the network's tunnel going to it through the relay (or straight, once promoted).
# The other stand-ins run in the client namespace, whose name it prints
# ("client namespace: NAME"): the client must run there too (`ip netns exec NAME ...`) and
# be told so in LUMVALE_DATA_PLANE_NAMESPACE. The data plane ends last, removing its
# namespaces and everything still running in them.
# Used by scripts/run.sh and by the end-to-end tests.
set -euo pipefail
source "$(dirname "$0")/data_plane_program.sh"
build=${1:?build folder}
run_dir=${2:?run folder}
mkdir -p "$run_dir"
programs="$build/standins"
device_address=127.0.0.1
control_plane_options=()
for argument in "${@:3}"; do
  case "$argument" in
    --two-step) control_plane_options+=(--two-step) ;;
    *) device_address=$argument ;;
  esac
done
mailbox="$run_dir/mailbox.txt"
: >"$mailbox"

pids=()
data_plane_pid=""
device_pid=""
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$data_plane_pid" ]; then
    kill "$data_plane_pid" 2>/dev/null || true
    wait "$data_plane_pid" 2>/dev/null || true
  fi
}
trap stop EXIT
trap 'exit 0' TERM INT

# The value after PREFIX on the ready line of a stand-in's log (LOG PREFIX PID NAME); ends
# the run, showing the log, when the stand-in ended first or never got ready.
ready_value() {
  local line=""
  for _ in $(seq 200); do
    line=$(grep -m1 "^$2" "$1" || true)
    [ -n "$line" ] && break
    kill -0 "$3" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$line" ]; then
    cat "$1" >&2
    echo "the $4 stand-in did not start" >&2
    exit 1
  fi
  printf '%s\n' "${line#"$2"}"
}

# Where the stand-ins the client talks to run: this namespace, or the data plane's client one.
inside=()
if [ "$device_address" = --data-plane ]; then
  # It lists what it makes before it makes it, so that what a killed data plane left can be named.
  "$(data_plane_program "$build")" --peer-out "$run_dir/data_plane_peer.json" \
    --made-record "$run_dir/data_plane_made.txt" >"$run_dir/data_plane.log" 2>&1 &
  data_plane_pid=$!
  client_namespace=$(ready_value "$run_dir/data_plane.log" 'client namespace: ' "$data_plane_pid" "data plane")
  inside=(ip netns exec "$client_namespace")
  device_options=(--data-plane "$run_dir/data_plane_peer.json")
  logs=("$run_dir/data_plane.log")
else
  "$programs/lumvale_gateway_device_standin" --address "$device_address" >"$run_dir/gateway_device.log" 2>&1 &
  device_pid=$!
  pids+=($!)
  device_options=(--device-address "$device_address")
  logs=("$run_dir/gateway_device.log")
fi

"${inside[@]}" "$programs/lumvale_control_plane_standin" --ca-out "$run_dir/control_plane_ca.pem" \
  --public-key-out "$run_dir/control_plane_key.pem" --mailbox "$mailbox" "${device_options[@]}" \
  "${control_plane_options[@]}" >"$run_dir/control_plane.log" 2>&1 &
control_plane_pid=$!
pids+=($!)
"${inside[@]}" "$programs/lumvale_update_server_standin" --ca-out "$run_dir/update_server_ca.pem" >"$run_dir/update_server.log" 2>&1 &
update_server_pid=$!
pids+=($!)
"${inside[@]}" "$programs/lumvale_public_address_standin" --ca-out "$run_dir/public_address_ca.pem" >"$run_dir/public_address.log" 2>&1 &
public_address_pid=$!
pids+=($!)

# The gateway device's stand-in starts beside the others; only the data plane had to be ready first.
if [ -n "${device_pid:-}" ]; then
  ready_value "$run_dir/gateway_device.log" 'gateway device stand-in on ' "$device_pid" "gateway device" >/dev/null
fi
control_plane=$(ready_value "$run_dir/control_plane.log" 'control plane stand-in: https://' "$control_plane_pid" "control plane")
api_host=${control_plane%% *}
sign_in=$(ready_value "$run_dir/control_plane.log" 'sign-in provider stand-in: ' "$control_plane_pid" "control plane")
access_code=$(ready_value "$run_dir/control_plane.log" 'access code: ' "$control_plane_pid" "control plane")
ready_value "$run_dir/control_plane.log" 'ready account: ' "$control_plane_pid" "control plane" >/dev/null
update=$(ready_value "$run_dir/update_server.log" 'update server stand-in: ' "$update_server_pid" "update server")
update_origin=${update%% *}
public_hosts=$(ready_value "$run_dir/public_address.log" 'public address stand-in: ' "$public_address_pid" "public address")
IFS=';' read -r public_1 public_2 public_3 <<<"$public_hosts"

cat >"$run_dir/deployment.json" <<JSON
{
  "apiHost": "$api_host",
  "trustedCertificateFiles": ["$run_dir/control_plane_ca.pem", "$run_dir/update_server_ca.pem", "$run_dir/public_address_ca.pem"],
  "controlPlanePublicKeyFile": "$run_dir/control_plane_key.pem",
  "updateOrigin": "$update_origin",
  "publicAddressHosts": ["$public_1", "$public_2", "$public_3"],
  "signInOrigin": "$sign_in"
}
JSON
cat "${logs[@]}" "$run_dir/control_plane.log" "$run_dir/update_server.log" "$run_dir/public_address.log"
echo "mailbox: $mailbox"
echo "deployment: $run_dir/deployment.json"
echo "stand-ins ready"
# Ends when a stand-in ends or when this script is told to.
wait -n
