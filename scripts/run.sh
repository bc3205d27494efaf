#!/usr/bin/env bash
# The main job: installs what is missing, builds the client (the "local" preset: an
# optimised build that may take its deployment from a local file), starts every
# stand-in it needs through scripts/standins.sh (printing the access code that joins
# the stand-ins' network), and runs the client against them.
# Without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset local >/dev/null
cmake --build build/local -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

# The stand-ins live until the client ends; their logs, test CAs and keys stay in a
# folder of this run.
run_dir=$(mktemp -d)
scripts/standins.sh build/local "$run_dir" >"$run_dir/standins.out" 2>&1 &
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

LUMVALE_LOCAL_DEPLOYMENT="$run_dir/deployment.json" build/local/lumvale "$@"
