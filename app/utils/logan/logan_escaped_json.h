#pragma once
// JSON texts that free text carries inside a JSON string, their quotes escaped
// ({\"token\":\"...\"}), as a record that holds a reply body or a peer's field writes
// them. The free-text rules see no key in them (a key there stands between escaped
// quotes), so each is read back, masked as the structure it is, and written escaped again
// in its place.
//
// Pure functions; no state is shared between calls or threads.
#include <QString>

namespace lumvale {

namespace logan_sanitizer {

// Every escaped JSON object or array of `text`, left to right and not overlapping, masked
// as structured masking masks it and escaped again (compact, as a JSON message is
// re-encoded). One begins at "{" or "[" followed, after blanks, by an escaped quote (or,
// for "[", by "{" and one), and ends where its brackets close, before the string that holds
// it ends; one that does not close, or does not decode, stays as written and is left to
// the free-text rules. `urlDepth` as for the other masking steps (logan_sanitizer_internal.h).
QString maskEscapedJson(const QString& text, int urlDepth);

}  // namespace logan_sanitizer

}  // namespace lumvale
