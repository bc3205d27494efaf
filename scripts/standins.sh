#!/usr/bin/env bash
# Starts every stand-in the client needs, from the build folder BUILD, keeping their
# logs, test certificate authorities and keys in the folder RUN:
#   scripts/standins.sh BUILD RUN [DEVICE_ADDRESS]
# the gateway device's stand-in (P2P agent, relay mapping, removal port), the in-memory
# control plane with the sign-in provider's stand-in beside it (its one network's
# connection targets that device), the update host's stand-in (offering nothing newer)
# and the public-address services' stand-in. It writes RUN/deployment.json, the local
# deployment that points a client built with LUMVALE_LOCAL_DEPLOYMENT=ON at them, then
# prints "access code: XXXXXXXX", "deployment: RUN/deployment.json" and "stand-ins ready",
# and runs until it is ended, ending the stand-ins with it.
# The gateway device's stand-in listens on fixed ports of DEVICE_ADDRESS (127.0.0.1 unless
# given): runs side by side need loopback addresses of their own.
# Used by scripts/run.sh and by the end-to-end tests.
set -euo pipefail
build=${1:?build folder}
run_dir=${2:?run folder}
mkdir -p "$run_dir"
programs="$build/standins"
device_address=${3:-127.0.0.1}

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 0' TERM INT

"$programs/lumvale_gateway_device_standin" --address "$device_address" >"$run_dir/gateway_device.log" 2>&1 &
pids+=($!)
"$programs/lumvale_control_plane_standin" --ca-out "$run_dir/control_plane_ca.pem" \
  --public-key-out "$run_dir/control_plane_key.pem" --device-address "$device_address" \
  >"$run_dir/control_plane.log" 2>&1 &
pids+=($!)
"$programs/lumvale_update_server_standin" --ca-out "$run_dir/update_server_ca.pem" >"$run_dir/update_server.log" 2>&1 &
pids+=($!)
"$programs/lumvale_public_address_standin" --ca-out "$run_dir/public_address_ca.pem" >"$run_dir/public_address.log" 2>&1 &
pids+=($!)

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

ready_value "$run_dir/gateway_device.log" 'gateway device stand-in on ' "${pids[0]}" "gateway device" >/dev/null
control_plane=$(ready_value "$run_dir/control_plane.log" 'control plane stand-in: https://' "${pids[1]}" "control plane")
api_host=${control_plane%% *}
sign_in=$(ready_value "$run_dir/control_plane.log" 'sign-in provider stand-in: ' "${pids[1]}" "control plane")
access_code=$(ready_value "$run_dir/control_plane.log" 'access code: ' "${pids[1]}" "control plane")
update=$(ready_value "$run_dir/update_server.log" 'update server stand-in: ' "${pids[2]}" "update server")
update_origin=${update%% *}
public_hosts=$(ready_value "$run_dir/public_address.log" 'public address stand-in: ' "${pids[3]}" "public address")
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
cat "$run_dir/gateway_device.log" "$run_dir/control_plane.log" "$run_dir/update_server.log" "$run_dir/public_address.log"
echo "deployment: $run_dir/deployment.json"
echo "stand-ins ready"
# Ends when a stand-in ends or when this script is told to.
wait -n
