#pragma once
// Ends every process of a network namespace, also those it did not start (see
// endEveryProcess).
//
// Thread rule: any thread. It does not promise that nothing enters the
// namespace afterwards: a namespace that another process may still enter (a
// live run's) is not one to end this way while that process works in it.
#include "standins/data_plane/process_ending.h"

#include <optional>
#include <string>

namespace lumvale::standin {

// Ends every process of `namespaceName` (never this one): TERM, and KILL for
// those that linger. Returns once it is empty (also when the name is gone),
// with the line that says it was done by pid where `byPid` let it (see
// endEveryProcess); throws std::runtime_error naming it when it cannot empty
// it, a process it cannot hold (`open` failed) or one that does not end.
std::optional<std::string> endEveryProcessIn(const std::string& namespaceName, ByPid byPid,
                                             const ProcessOpener& open = openProcess);

}  // namespace lumvale::standin
