#!/usr/bin/env bash
# The benchmarks: installs what is missing, builds the optimised "bench" preset and runs
# every Google Benchmark program's measurements (arguments go to it, e.g.
# --benchmark_filter=StartupToFirstFrame). The start-up benchmark runs the real client,
# which reads the keyring as it starts: everything runs inside a private session bus
# with a throw-away keyring unlocked with a test password.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build build/bench -j "$(nproc)" --target lumvale_benchmarks

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -m 0700 -p "$keyring_home/runtime"
HOME="$keyring_home" XDG_RUNTIME_DIR="$keyring_home/runtime" dbus-run-session -- bash -c '
  printf "lumvale-bench" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec build/bench/benchmarks/lumvale_benchmarks "$@"
' bench "$@"
