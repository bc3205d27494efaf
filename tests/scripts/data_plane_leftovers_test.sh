#!/usr/bin/env bash
# The data-plane leftover check of scripts/test.sh on a made-up machine beside live runs of
# someone else (a scripts/run.sh session; one whose record is still locked though the pid it names
# has ended): those runs are left alone and named, while the runs of this test run, of a gone owner
# (also one whose pid another process has now) and without a record, and a name without a run's
# tag, are leftovers. Once only the live runs are there, the check passes.
#   data_plane_leftovers_test.sh CHECK_SCRIPT DATA_PLANE_STANDIN_PROGRAM
set -euo pipefail
check=${1:?the check script}
program=${2:?the data-plane stand-in program}
work=$(mktemp -d)
owners=()
trap 'kill "${owners[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
mark="LUMVALE_TEST_RUN=leftover-check-$$"
mkdir -p "$work/netns" "$work/sockets" "$work/records"
: >"$work/engines"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A run of TAG as the data plane makes it: three namespaces, an engine with its socket, and
# the owner record naming OWNER (none when empty).
make_run() {
  local tag=$1 owner=$2 role
  for role in c r d; do : >"$work/netns/lvdp-$role-$tag"; done
  echo "lvdpc${tag}0" >>"$work/engines"
  : >"$work/sockets/lvdpc${tag}0.sock"
  [ -z "$owner" ] || { mkdir -p "$work/records/lvdp-$tag"; printf '%s\nlocked\n' "$owner" >"$work/records/lvdp-$tag/owner"; }
}
remove_run() {
  rm -rf "$work/netns/lvdp-"?"-$1" "$work/sockets/lvdpc$1"* "$work/records/lvdp-$1"
  sed -i "/^lvdpc$1/d" "$work/engines"
}
run_check() {
  status=0
  output=$("$check" "$mark" --program "$program" --netns "$work/netns" --sockets "$work/sockets" --records "$work/records" \
    --engines "$work/engines") || status=$?
}

# Starts the live owner of the run of TAG, with the environment entries ENTRY...: it holds the lock
# of the run's record, as a data plane does while it lives. Sets owner.
live_owner() {
  local record="$work/records/lvdp-$1/owner" lock
  shift
  mkdir -p "${record%/*}"
  : >"$record"
  exec {lock}<"$record"
  flock "$lock"
  env "$@" sleep 300 &
  owner=$!
  exec {lock}<&-
  owners+=("$owner")
}
# Someone else's live run: its owner lacks this test run's mark.
live_owner a00001
live=$owner
# A run of this test run whose owner outlived the tests.
live_owner b00002 "$mark"
ours=$owner
# A run whose owner ended without cleaning up.
true &
gone=$!
wait "$gone"
# A live run whose record is still locked (by a process its owner started) though the pid it names has ended.
live_owner f00006

make_run a00001 "$live"
: >"$work/sockets/lvdpca000017.sock"  # a socket of the live run that nothing answers on: still its
make_run b00002 "$ours"
make_run c00003 "$gone"
make_run d00004 ""
# A run whose owner ended, its pid now another's: the record is not locked.
make_run e00005 "$live"
make_run f00006 "$gone"
: >"$work/netns/lvdp-stray"

run_check
[ "$status" = 1 ] || fail "with leftovers the check exits $status, not 1"
# name | expected: "alone" (in the line of the live run of the tag in the reason), "left" (a leftover,
# with its reason)
while IFS='|' read -r name expected reason; do
  case "$expected" in
    alone)
      grep -E "^left alone: the live data-plane run $reason .*: (.*, )?$name(,|$)" <<<"$output" >/dev/null ||
        fail "$name is not left alone with the live run $reason"
      ! grep -qE "^  .*$name " <<<"$output" || fail "$name of a live run is counted" ;;
    left)
      grep -qxF "  $name ($reason)" <<<"$output" || fail "$name is not counted as \"$reason\"" ;;
  esac
done <<TABLE
namespace lvdp-c-a00001|alone|a00001
namespace lvdp-r-a00001|alone|a00001
namespace lvdp-d-a00001|alone|a00001
engine lvdpca000010|alone|a00001
socket lvdpca000010.sock|alone|a00001
socket lvdpca000017.sock|alone|a00001
namespace lvdp-c-f00006|alone|f00006
engine lvdpcf000060|alone|f00006
namespace lvdp-c-b00002|left|its owner $ours, of this test run, still runs
engine lvdpcb000020|left|its owner $ours, of this test run, still runs
socket lvdpcb000020.sock|left|its owner $ours, of this test run, still runs
namespace lvdp-d-c00003|left|its owner $gone is gone
engine lvdpcc000030|left|its owner $gone is gone
namespace lvdp-r-d00004|left|it has no owner record
namespace lvdp-c-e00005|left|its owner $live is gone
socket lvdpcd000040.sock|left|it has no owner record
namespace lvdp-stray|left|not a data-plane run's name
TABLE
grep -qE "^left alone: the live data-plane run a00001 of process $live \(sleep 300\): " <<<"$output" ||
  fail "the live run a00001 is not named with its owner"
grep -qE "^left alone: the live data-plane run f00006 of process $gone \(its pid has ended\): " <<<"$output" ||
  fail "the live run f00006 is not named with its ended owner"
[ "$(grep -c '^left alone: ' <<<"$output")" = 2 ] || fail "not one line for each of the two live runs"

# With only the live runs beside it, the check passes and still names them.
for tag in b00002 c00003 d00004 e00005; do remove_run "$tag"; done
rm "$work/netns/lvdp-stray"
run_check
[ "$status" = 0 ] || fail "beside live runs alone the check exits $status"
grep -q "^left alone: the live data-plane run a00001 of process $live " <<<"$output" ||
  fail "beside a live run alone the check does not name it"

if ((failures)); then
  echo "the check printed:"; echo "$output"
  exit 1
fi
echo "the leftover check: all cases pass"
