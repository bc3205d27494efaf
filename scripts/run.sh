#!/usr/bin/env bash
# The main job: installs what is missing, builds the client, starts the
# in-memory control plane (printing its access code) and the update host's
# stand-in, and then the client.
# Without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

# The control plane lives until the client ends; its test CA and log stay in a
# folder of this run.
run_dir=$(mktemp -d)
build/release/standins/lumvale_control_plane_standin --ca-out "$run_dir/control_plane_ca.pem" \
  >"$run_dir/control_plane.log" 2>&1 &
control_plane_pid=$!
# The update host's stand-in serves a manifest that offers nothing newer.
build/release/standins/lumvale_update_server_standin --ca-out "$run_dir/update_server_ca.pem" \
  >"$run_dir/update_server.log" 2>&1 &
update_server_pid=$!
trap 'kill "$control_plane_pid" "$update_server_pid" 2>/dev/null || true; rm -rf "$run_dir"' EXIT
for _ in $(seq 100); do
  grep -q '^access code: ' "$run_dir/control_plane.log" && break
  if ! kill -0 "$control_plane_pid" 2>/dev/null; then
    cat "$run_dir/control_plane.log" >&2
    echo "the control plane stand-in did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^access code: ' "$run_dir/control_plane.log"; then
  cat "$run_dir/control_plane.log" >&2
  echo "the control plane stand-in printed no access code" >&2
  exit 1
fi
cat "$run_dir/control_plane.log"
echo "control plane CA certificate: $run_dir/control_plane_ca.pem"
for _ in $(seq 100); do
  grep -q '^update server stand-in: ' "$run_dir/update_server.log" && break
  if ! kill -0 "$update_server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q '^update server stand-in: ' "$run_dir/update_server.log"; then
  cat "$run_dir/update_server.log" >&2
  echo "the update server stand-in did not start" >&2
  exit 1
fi
cat "$run_dir/update_server.log"
echo "update server CA certificate: $run_dir/update_server_ca.pem"

build/release/lumvale "$@"
