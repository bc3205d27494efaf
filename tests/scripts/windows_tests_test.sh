#!/usr/bin/env bash
# The test command's Windows section (scripts/windows_tests.sh) passes only when ctest ran the build's
# Windows tests and they passed. It runs on a made-up Windows build whose ctest file lists its tests
# through the emulator, as a real one does (cmake/LumvaleTestSuitesDiscover.cmake), with stand-ins for
# setarch and Wine first on PATH: where setarch refuses the fixed address layout, the section fails with
# setarch's reason and starts nothing of Wine; where the emulator cannot start the programs, the prefix
# cannot be made or the build has no tests, it fails with the reason; otherwise the tests run and it
# passes. Each row has its own folder and prefix, and the stand-in server ends with the section.
#   windows_tests_test.sh SECTION_SCRIPT DISCOVER_SCRIPT
set -euo pipefail
section=$(realpath "${1:?the Windows section script}")
discover=$(realpath "${2:?the script that lists the suites}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The stand-ins, steered by the row: STUB_SETARCH (refuses or fixes), STUB_WINE (starts or cannot, for
# the programs), STUB_WINEBOOT (makes or fails). The Wine ones write each call to $STUB_CALLS; the
# server runs while the file $STUB_SERVER exists.
mkdir "$work/bin"
cat >"$work/bin/setarch" <<'STUB'
#!/usr/bin/env bash
if [ "$STUB_SETARCH" = refuses ]; then
  echo "setarch: failed to set personality to x86_64: Operation not permitted" >&2
  exit 1
fi
while [ "$1" != -- ]; do shift; done
shift
exec "$@"
STUB
cat >"$work/bin/wine" <<'STUB'
#!/usr/bin/env bash
echo "wine $*" >>"$STUB_CALLS"
[ "$1" != wineboot ] || exec wineboot "${@:2}"
if [ "$STUB_WINE" = cannot ]; then
  echo "wine: could not load kernel32.dll, status c0000135" >&2
  exit 1
fi
exec "$@"
STUB
cat >"$work/bin/wineboot" <<'STUB'
#!/usr/bin/env bash
echo "wineboot $*" >>"$STUB_CALLS"
if [ "$STUB_WINEBOOT" = fails ]; then
  echo "wine: could not create the configuration directory: Permission denied" >&2
  exit 1
fi
mkdir -p "$WINEPREFIX"
: >"$STUB_SERVER"
STUB
cat >"$work/bin/wineserver" <<'STUB'
#!/usr/bin/env bash
echo "wineserver $*" >>"$STUB_CALLS"
case $1 in
  -p) [ ! -e "$STUB_SERVER" ] || exit 2; : >"$STUB_SERVER" ;;
  -k) [ -e "$STUB_SERVER" ] || exit 1; rm "$STUB_SERVER" ;;
esac
STUB
chmod +x "$work/bin/"*

# A Windows build in FOLDER with a GoogleTest program of one test (it notes each run in $STUB_RAN), or
# with no test at all (TESTS "none").
make_build() {
  local folder=$1 tests=$2
  mkdir -p "$folder"
  if [ "$tests" = none ]; then
    : >"$folder/CTestTestfile.cmake"
    return
  fi
  cat >"$folder/fake_test.exe" <<'PROGRAM'
#!/usr/bin/env bash
if [ "$1" = --gtest_list_tests ]; then printf 'Fake.\n  Passes\n'; exit 0; fi
echo "$1" >>"$STUB_RAN"
echo "[  PASSED  ] 1 test."
PROGRAM
  chmod +x "$folder/fake_test.exe"
  cat >"$folder/CTestTestfile.cmake" <<CTEST
include([==[$discover]==])
lumvale_register_test_suites(EXECUTABLE [==[$folder/fake_test.exe]==]
  EXECUTOR setarch x86_64 --addr-no-randomize -- wine
  WORKING_DIRECTORY [==[$folder]==] TIMEOUT 60 OUTPUT [==[$folder/fake_tests.cmake]==])
include([==[$folder/fake_tests.cmake]==])
CTEST
}

# name | setarch | wine | wineboot | tests | the section (passes, fails) | a line of its output |
# Wine started, through the stand-ins (yes, no) | the tests run
while IFS='|' read -r name setarch wine wineboot tests expected line started ran; do
  row="$work/$name"
  mkdir "$row"
  make_build "$row/build" "$tests"
  status=0
  STUB_SETARCH=$setarch STUB_WINE=$wine STUB_WINEBOOT=$wineboot STUB_CALLS="$row/calls" STUB_SERVER="$row/server" \
    STUB_RAN="$row/ran" WINEPREFIX="$row/prefix" JOBS=1 PATH="$work/bin:$PATH" \
    "$section" "$row/build" >"$row/out" 2>&1 </dev/null || status=$?
  row_failures=$failures
  case $expected in
    passes) [ "$status" = 0 ] || fail "$name: the section exits $status, not 0" ;;
    fails) [ "$status" != 0 ] || fail "$name: the section passes" ;;
  esac
  grep -qxF -- "$line" "$row/out" || fail "$name: no line \"$line\""
  [ "$(cat "$row/ran" 2>/dev/null)" = "$ran" ] || fail "$name: the tests run are \"$(cat "$row/ran" 2>/dev/null)\", not \"$ran\""
  case $started in
    yes) [ -s "$row/calls" ] || fail "$name: Wine was never started" ;;
    no) [ ! -s "$row/calls" ] || fail "$name: Wine was started: $(tr '\n' ';' <"$row/calls")" ;;
  esac
  [ ! -e "$row/server" ] || fail "$name: the Wine server still runs after the section"
  if ((failures > row_failures)); then
    echo "the section printed ($name):"
    cat "$row/out"
  fi
done <<'ROWS'
refused|refuses|starts|makes|one|fails|windows_tests.sh: no Windows test can run here: Wine's fixed address layout is refused (setarch: failed to set personality to x86_64: Operation not permitted)|no|
no-start|fixes|cannot|makes|one|fails|  wine: could not load kernel32.dll, status c0000135|yes|
no-prefix|fixes|starts|fails|one|fails|wine: could not create the configuration directory: Permission denied|yes|
no-tests|fixes|starts|makes|none|fails|No tests were found!!!|yes|
all-pass|fixes|starts|makes|one|passes|100% tests passed, 0 tests failed out of 1|yes|--gtest_filter=Fake.*
ROWS
((failures == 0)) || exit 1
echo "the Windows section passes only when its tests ran and passed"
