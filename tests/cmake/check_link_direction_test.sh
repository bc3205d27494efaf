#!/usr/bin/env bash
# Feeds the link-direction check (cmake/check_link_direction.sh) two small archives: a lower
# one that calls a function only the later one defines, through a declaration of its own. In
# that order the check must fail naming that call and only it (the later archive's call down
# the order, and the inline function both archives hold, pass); in the other order, it must
# name only the later archive's call.
# Run by ctest as
#   tests/cmake/check_link_direction_test.sh CHECK NM LOWER_ARCHIVE LATER_ARCHIVE
set -uo pipefail
check=$1 nm_tool=$2 lower=$3 later=$4
failures=0

# Runs the check on the AREA=ARCHIVE words after `named` and `unnamed`: it must fail, a line
# of its output must match `named` and none may match `unnamed`.
expect_refused() {
  local named=$1 unnamed=$2 output
  shift 2
  if output=$(bash "$check" "$nm_tool" "$@" 2>&1); then
    echo "FAIL: the check passed [$*]: $output"
    failures=$((failures + 1))
  elif ! grep -qE -- "$named" <<<"$output" || grep -qE -- "$unnamed" <<<"$output"; then
    echo "FAIL: [$*] should name only /$named/, not /$unnamed/: $output"
    failures=$((failures + 1))
  fi
}

expect_refused "^reference against the order: low \(lower\.cpp\.o\) uses laterAreaValue\(\), which only the later high defines$" \
  "lowerAreaValue|sharedHelper" low="$lower" high="$later"
expect_refused "^reference against the order: low \(later\.cpp\.o\) uses lowerAreaValue\(int\), which only the later high defines$" \
  "laterAreaValue|sharedHelper" low="$later" high="$lower"
if ! output=$(bash "$check" "$nm_tool" low="$lower" 2>&1); then
  echo "FAIL: an area alone, its references outside every area, should pass: $output"
  failures=$((failures + 1))
fi
# An archive the check cannot read, missing or not an archive at all, fails it: its references
# would go unseen.
not_an_archive=$(mktemp)
trap 'rm -f "$not_an_archive"' EXIT
echo "not an archive" >"$not_an_archive"
for unreadable in /nonexistent.a "$not_an_archive"; do
  if output=$(bash "$check" "$nm_tool" low="$lower" high="$unreadable" 2>&1) ||
    ! grep -qF "cannot read the archive of the area high: $unreadable" <<<"$output"; then
    echo "FAIL: the unreadable archive $unreadable should fail the check naming it: $output"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) misjudged by the link-direction check"
  exit 1
fi
