#!/usr/bin/env bash
# The main job: installs what is missing, builds the client (the "local" preset: an
# optimised build that may take its deployment from a local file), starts every
# stand-in it needs through scripts/standins.sh (printing the access code that joins
# the stand-ins' network), and runs the client against them:
#   scripts/run.sh [--loopback] [CLIENT ARGUMENTS...]
# Where the machine allows it (root, network namespaces, /dev/net/tun, wireguard-go, nft),
# the client's traffic goes through a real WireGuard tunnel to the gateway device's
# stand-in: the stand-ins and the client run in the data plane's client namespace, and
# the tunnel takes the relay's namespace or, once a P2P round promoted it on the engine's
# own handshake, the direct path.
# Otherwise, or with --loopback, everything stays on this machine's loopback and no
# tunnel carries traffic. Either way one line says which it is.
# Without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
loopback_asked=false
if [ "${1:-}" = --loopback ]; then
  loopback_asked=true
  shift
fi
scripts/setup.sh
cmake --preset local >/dev/null
cmake --build build/local -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

mode=(--data-plane)
if $loopback_asked; then
  mode=()
  echo "run.sh: on loopback, as asked: no tunnel carries the client's traffic"
elif ! missing=$(build/local/standins/lumvale_data_plane_standin --check); then
  mode=()
  echo "run.sh: on loopback, since ${missing:-the data plane cannot run here}: no tunnel carries the client's traffic"
else
  echo "run.sh: the client's traffic goes through a real WireGuard tunnel to the device's stand-in," \
    "through the relay or, once promoted, straight (without the obfuscation; --loopback keeps it on loopback)"
fi

# The stand-ins live until the client ends; their logs, test CAs and keys stay in a
# folder of this run.
run_dir=$(mktemp -d)
scripts/standins.sh build/local "$run_dir" "${mode[@]}" >"$run_dir/standins.out" 2>&1 &
standins_pid=$!
trap 'kill "$standins_pid" 2>/dev/null || true; wait "$standins_pid" 2>/dev/null || true; rm -rf "$run_dir"' EXIT
until grep -q '^stand-ins ready$' "$run_dir/standins.out"; do
  if ! kill -0 "$standins_pid" 2>/dev/null; then
    cat "$run_dir/standins.out" >&2
    exit 1
  fi
  sleep 0.1
done
cat "$run_dir/standins.out"

export LUMVALE_LOCAL_DEPLOYMENT="$run_dir/deployment.json"
if ((${#mode[@]})); then
  # The client's sockets and its tunnel live in the client namespace.
  client_namespace=$(sed -n 's/^client namespace: //p' "$run_dir/standins.out")
  LUMVALE_DATA_PLANE_NAMESPACE="$client_namespace" ip netns exec "$client_namespace" build/local/lumvale "$@"
else
  build/local/lumvale "$@"
fi
