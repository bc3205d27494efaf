#!/usr/bin/env bash
# The main job: installs what is missing, builds the client, starts the
# gateway device's stand-in (P2P agent, relay mapping, removal port), the
# in-memory control plane (printing its access code; its network's connection
# targets that device) with the Google and Apple sign-in provider's stand-in
# beside it, the update host's stand-in and the public-address services' stand-in,
# and then the client.
# Without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

# The stand-ins live until the client ends; their test CAs and logs stay in a
# folder of this run.
run_dir=$(mktemp -d)
device_address=127.0.0.1
build/release/standins/lumvale_gateway_device_standin --address "$device_address" \
  >"$run_dir/gateway_device.log" 2>&1 &
gateway_device_pid=$!
build/release/standins/lumvale_control_plane_standin --ca-out "$run_dir/control_plane_ca.pem" \
  --device-address "$device_address" >"$run_dir/control_plane.log" 2>&1 &
control_plane_pid=$!
# The update host's stand-in serves a manifest that offers nothing newer.
build/release/standins/lumvale_update_server_standin --ca-out "$run_dir/update_server_ca.pem" \
  >"$run_dir/update_server.log" 2>&1 &
update_server_pid=$!
# The what-is-my-IP services the hub asks for the exit IP, on three free ports.
build/release/standins/lumvale_public_address_standin --ca-out "$run_dir/public_address_ca.pem" \
  >"$run_dir/public_address.log" 2>&1 &
public_address_pid=$!
trap 'kill "$control_plane_pid" "$update_server_pid" "$gateway_device_pid" "$public_address_pid" 2>/dev/null || true; rm -rf "$run_dir"' EXIT
# Waits until a stand-in's log holds its ready line (LOG PATTERN PID NAME),
# then shows the log; shows it and stops when the stand-in ended first.
wait_ready() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" && break
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "$2" "$1"; then
    cat "$1" >&2
    echo "the $4 stand-in did not start" >&2
    exit 1
  fi
  cat "$1"
}
wait_ready "$run_dir/control_plane.log" '^access code: ' "$control_plane_pid" "control plane"
echo "control plane CA certificate: $run_dir/control_plane_ca.pem"
wait_ready "$run_dir/update_server.log" '^update server stand-in: ' "$update_server_pid" "update server"
echo "update server CA certificate: $run_dir/update_server_ca.pem"
wait_ready "$run_dir/gateway_device.log" '^gateway device stand-in on ' "$gateway_device_pid" "gateway device"
wait_ready "$run_dir/public_address.log" '^public address stand-in: ' "$public_address_pid" "public address"
echo "public address CA certificate: $run_dir/public_address_ca.pem"

build/release/lumvale "$@"
