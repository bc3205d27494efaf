#!/usr/bin/env bash
# The Windows section of the test command: runs the tests of a Windows build (the windows preset's
# folder) under Wine, in the prefix WINEPREFIX (default: wineprefix beside the build folder), JOBS
# at a time (default: every core). It passes only when ctest ran the build's tests and they all
# passed; a step that cannot run fails it with its reason.
#   windows_tests.sh BUILD_FOLDER
#   windows_tests.sh --check-layout   only whether Wine can have its fixed address layout here
set -euo pipefail

# Every Wine process of the tests, and of the prefix (its services start the tests' services), runs
# with the one fixed address layout the tests are registered with (cmake/toolchain-mingw64.cmake says why).
fixed_layout=(setarch x86_64 --addr-no-randomize --)

# Where the system refuses that layout (a container's system-call filter answers
# personality(ADDR_NO_RANDOMIZE) with EPERM), no Wine process of the tests can start: one line says
# so in setarch's own words, and the section fails before anything of Wine has run.
check_layout() {
  local why
  if ! why=$("${fixed_layout[@]}" true 2>&1); then
    echo "windows_tests.sh: no Windows test can run here: Wine's fixed address layout is refused (${why//$'\n'/ })" >&2
    exit 1
  fi
}
check_layout
[ "${1:-}" != --check-layout ] || exit 0

build=${1:?the Windows build folder}
jobs=${JOBS:-$(nproc)}
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$(realpath -m "$build/..")/wineprefix}"

# What the prefix's set-up prints goes to a log beside the build, never into a pipe of the caller's
# (the prefix's services it starts run on until the end and would hold the pipe open): on success it
# is only Wine's complaints about parts the tests do not use. A step that fails leaves no prefix
# the tests can run in: the section fails, naming the step and showing the log.
setup_log="$build/wine-setup.log"
: >"$setup_log"
set_up() {
  local status=0
  echo "\$ $*" >>"$setup_log"
  "$@" >>"$setup_log" 2>&1 </dev/null || status=$?
  if ((status != 0)); then
    echo "windows_tests.sh: setting up the Wine prefix $WINEPREFIX failed: '$*' exited $status; the set-up said:" >&2
    cat "$setup_log" >&2
    exit 1
  fi
}

if [ ! -d "$WINEPREFIX" ]; then
  set_up "${fixed_layout[@]}" wineboot --init
fi
# The section starts the prefix's server itself, and none of the prefix may run then: the server
# that finished a new prefix goes on settling it (its service manager, left running, failed to start
# services for a while: the first services of the run timed out), and one an earlier run left may
# have a time to live. `wineserver -k` fails only where no server runs, which is what it is for here.
wineserver -k || true
set_up wineserver -w
# The prefix's server and system services start apart from ctest and stay until the last test has
# ended: a server or service that a test started would hold ctest's output pipe open until the
# time-out; a server with a fixed time to live may end between two tests on a slow machine. They
# end with the section, however it ends (`wineserver -k` fails where the server has already gone).
trap 'wineserver -k || true' EXIT
set_up "${fixed_layout[@]}" wineserver -p
set_up "${fixed_layout[@]}" wine wineboot

# Listing the tests already runs the GoogleTest programs under Wine: a listing that fails is an error
# of ctest's own, and a build without tests is one too. The tests count only by ctest's status.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
