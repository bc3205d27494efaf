#!/usr/bin/env bash
# Fails when an area of the application refers to a symbol that only a later area defines
# (see app/layers.cmake), naming each such reference: the symbol, the referring area and
# object, and the area that defines it. The link cannot tell: a static library's reference is
# resolved by whatever object the link has already taken in, whatever the libraries' order,
# so a function declared in place, without the later area's header, links. Run by ctest as
#   cmake/check_link_direction.sh NM AREA=ARCHIVE...        (the areas lowest first)
# A symbol that an area or one before it defines itself (an inline function's or a
# template's copy, as every user of it holds one) is that area's own.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: check_link_direction.sh NM AREA=ARCHIVE..." >&2
  exit 2
fi
nm_tool=$1
shift

# One line per global symbol of each archive: its area's rank and name, the object, the
# symbol (mangled: that is the link's own spelling) and whether it is defined there.
list_symbols() {
  local rank=0 entry area archive
  for entry in "$@"; do
    area=${entry%%=*}
    archive=${entry#*=}
    if [ "$area" = "$entry" ]; then
      echo "check_link_direction.sh: $entry is not AREA=ARCHIVE" >&2
      return 2
    fi
    # POSIX form: "ARCHIVE[OBJECT]: SYMBOL TYPE VALUE SIZE"; U, w and v are references. An
    # archive that cannot be read (missing, not an archive) fails the check: its references
    # would otherwise go unseen.
    "$nm_tool" -A -P -g "$archive" |
      awk -v rank="$rank" -v area="$area" '
        NF >= 3 && $1 ~ /\]:$/ {
          object = $1; sub(/^.*\[/, "", object); sub(/\]:$/, "", object)
          print rank, area, object, $2, ($3 == "U" || $3 == "w" || $3 == "v") ? "ref" : "def"
        }' || {
      echo "check_link_direction.sh: $nm_tool cannot read the archive of the area $area: $archive" >&2
      return 2
    }
    rank=$((rank + 1))
  done
}

symbols=$(list_symbols "$@")
violations=$(awk '
  $5 == "def" && (!($4 in first) || $1 < first[$4]) { first[$4] = $1; definer[$4] = $2 }
  $5 == "ref" { refs[NR] = $0 }
  END {
    for (n in refs) {
      split(refs[n], ref, " ")
      if ((ref[4] in first) && first[ref[4]] > ref[1]) print ref[2], ref[3], ref[4], definer[ref[4]]
    }
  }' <<<"$symbols" | sort -u)

if [ -z "$violations" ]; then
  exit 0
fi
count=0
while read -r from object symbol to; do
  echo "reference against the order: $from ($object) uses $(c++filt -- "$symbol"), which only the later $to defines" >&2
  count=$((count + 1))
done <<<"$violations"
areas=$(printf '%s ' "${@%%=*}")
echo "$count reference(s) against the order ${areas% }" >&2
exit 1
