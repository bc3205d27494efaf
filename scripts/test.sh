#!/usr/bin/env bash
# The project's test command: installs what is missing, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the whole suite, then
# cross-builds the Windows sources and runs their tests under Wine, and runs
# each fuzz target for a bounded time. Builds and tests run JOBS at a time (default: every
# core), e.g. `JOBS=3 scripts/test.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${LUMVALE_FUZZ_SECONDS:-60}

section() { printf '\n=== %s (%s) ===\n' "$*" "$(date +%T)"; }

# Builds a preset through the compiler cache (set up for any checkout by
# cmake/CompilerCache.cmake) and says how much of it the cache served.
build_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  ccache --zero-stats >/dev/null
  cmake --build "build/$preset" -j "$jobs"
  ccache --print-stats | awk -F'\t' -v preset="$preset" '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { total = hits + misses
          printf "compiler cache (%s): %d of %d compilations served (%.1f %%)\n", preset, hits, total, total ? 100 * hits / total : 100 }'
}

section "setup"
scripts/setup.sh all

section "build (dev: ASan + UBSan)"
build_preset dev

section "tests"
# The secure-storage tests need a session bus and an unlocked Secret Service:
# a private bus, a throw-away home and a keyring unlocked with a test password.
export LUMVALE_TEST_JOBS="$jobs"
# The data-plane tests fail instead of skipping when the machine lacks what they need.
export LUMVALE_REQUIRE_DATA_PLANE=1
# So do the tests on a small file system of their own (a full disk, a read-only one).
export LUMVALE_REQUIRE_SMALL_FS=1
# Every process of this run's tests inherits this mark: the leftover check below tells
# their data-plane runs from those of others (a scripts/run.sh session beside it).
export LUMVALE_TEST_RUN="$$-$(date +%s%N)"
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -m 0700 -p "$keyring_home/runtime"
# What the bus says (an open-files limit it may not raise) goes to its log, not among the tests'
# output: the tests' own output passes the bus by on descriptors 3 and 4.
bus_log=build/dev/test-session-bus.log
HOME="$keyring_home" XDG_RUNTIME_DIR="$keyring_home/runtime" dbus-run-session -- bash -c '
  exec >&3 2>&4 3>&- 4>&-
  set -euo pipefail
  printf "lumvale-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir build/dev -j "$LUMVALE_TEST_JOBS" --output-on-failure --timeout 300 --no-tests=error
' 3>&1 4>&2 >"$bus_log" 2>&1 || { status=$?; cat "$bus_log" >&2; exit "$status"; }
# The screen checks keep every grab they took.
if [ -d build/dev/screenshots ]; then
  echo "screen grabs kept: $(find build/dev/screenshots -name '*.png' | wc -l) in build/dev/screenshots"
fi

# The data plane's tests leave nothing behind, also after a failed test: no
# namespace, engine process or UAPI socket of theirs. The live runs of others are
# left alone, each named in a line.
scripts/data_plane_leftovers.sh "LUMVALE_TEST_RUN=$LUMVALE_TEST_RUN"

section "windows build (mingw-w64) and tests under Wine"
# Where Wine cannot have the address layout its tests run with, none of them can run: that fails
# the command with its reason before the Windows build is spent.
scripts/windows_tests.sh --check-layout
build_preset windows
JOBS="$jobs" scripts/windows_tests.sh build/windows

section "fuzz targets (${fuzz_seconds}s in all)"
build_preset fuzz
# A fuzz build that made no target ran nothing: that fails, as a finding does.
mapfile -t targets < <(find build/fuzz -maxdepth 1 -type f -executable -name '*_fuzz' | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz targets: the fuzz build made none (fuzz/targets.cmake lists them)" >&2
  exit 1
fi
per_target=$(( fuzz_seconds / ${#targets[@]} ))
((per_target >= 10)) || per_target=10
pids=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  "$t" -max_total_time="$per_target" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
    "$corpus" $seeds >"build/fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then echo "fuzz $name: no finding"; else echo "fuzz $name: FINDING"; tail -50 "build/fuzz/$name.log"; failed=1; fi
done
((failed == 0)) || exit 1
