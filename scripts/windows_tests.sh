#!/usr/bin/env bash
# The Windows section of the test command: runs the tests of a Windows build (the windows preset's
# folder) under Wine, in the prefix WINEPREFIX (default: wineprefix beside the build folder), JOBS
# at a time (default: every core).
#   windows_tests.sh BUILD_FOLDER
set -euo pipefail
build=${1:?the Windows build folder}
jobs=${JOBS:-$(nproc)}

# The prefix's own processes (its services start the tests' services) run with the tests' fixed
# address layout (cmake/toolchain-mingw64.cmake says why).
fixed_layout() { setarch x86_64 --addr-no-randomize -- "$@"; }
# Listing the tests already runs the GoogleTest programs (under Wine) to discover them.
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$(realpath -m "$build/..")/wineprefix}"
# A new prefix is finished by a server that then goes on settling it; its
# service manager, left running, failed to start services for a while (the
# first services of the run timed out). Stop that server once the prefix is
# written, so the tests meet a prefix at rest.
if [ ! -d "$WINEPREFIX" ]; then
  fixed_layout wineboot --init >/dev/null 2>&1 || true
  wineserver -k || true
  wineserver -w || true
fi
# Start the prefix's server and system services apart from ctest and keep them
# until the last test has ended: a server or service that a test started would
# hold ctest's output pipe open until the time-out; a server with a fixed time
# to live may end between two tests on a slow machine.
fixed_layout wineserver -p || true
fixed_layout wine wineboot >/dev/null 2>&1 </dev/null || true
wine_status=0
if [ -n "$(ctest --test-dir "$build" -N 2>/dev/null | grep -E '^ +Test +#')" ]; then
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 || wine_status=$?
fi
wineserver -k || true
((wine_status == 0)) || exit "$wine_status"
