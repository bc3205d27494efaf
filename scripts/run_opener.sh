#!/usr/bin/env bash
# Opens for the person, outside a run of scripts/run.sh, the addresses that the run's client hands
# over (the client's xdg-open, scripts/opener/xdg-open, writes them):
#   scripts/run_opener.sh PROGRAM <REQUESTS
# REQUESTS is a named pipe in the run's folder, opened for reading and writing by run.sh before the
# client starts, so that no request can come before it is read; each request is one address ended by
# a NUL byte. Each
# address goes to PROGRAM (the desktop's opener or browser) as its one argument, never through a
# shell, in a session of its own and without the run's mark, from the network namespaces and the
# environment that run.sh started this in: what it opens outlives every end of the run, and the
# data plane's namespaces, which end all that runs inside them, never hold it.
# Runs until it is ended (run.sh's warden ends it with the stand-ins). Thread rule: one request at a
# time, in the order they came. Not promised: that PROGRAM showed the address (only that it was
# started); requests of more than 4096 bytes each that come at the same moment may mix.
set -euo pipefail
program=${1:?the program that opens an address}
while IFS= read -r -d '' address; do
  # With every signal at its default, as a desktop starts a program (this script's own start as a
  # background job ignores Ctrl+C and QUIT).
  env --default-signal -u LUMVALE_RUN_PART setsid -f "$program" "$address" </dev/null ||
    echo "run_opener.sh: $program did not start for $address"
done
