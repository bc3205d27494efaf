#!/usr/bin/env bash
# Fails when a shared library exports a symbol other than those named, naming each. Every
# exported symbol is one the loader looks up in every loaded library at start-up, and one a
# host could come to depend on. Run by ctest as
#   cmake/check_app_exports.sh NM LIBRARY SYMBOL...
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: check_app_exports.sh NM LIBRARY SYMBOL..." >&2
  exit 2
fi
nm_tool=$1 library=$2
shift 2

exported=$("$nm_tool" -D --defined-only -P "$library" | awk '{ print $1 }' | sort -u)
missing=$(comm -13 <(printf '%s\n' "$exported") <(printf '%s\n' "$@" | sort -u))
extra=$(comm -23 <(printf '%s\n' "$exported") <(printf '%s\n' "$@" | sort -u))
if [ -z "$missing" ] && [ -z "$extra" ]; then
  exit 0
fi
[ -z "$missing" ] || echo "not exported by $library: $missing" >&2
if [ -n "$extra" ]; then
  echo "$library exports $(wc -l <<<"$extra") symbol(s) beyond $*:" >&2
  while read -r symbol; do
    echo "  $(c++filt -- "$symbol")" >&2
  done <<<"$extra"
fi
exit 1
