#pragma once
// Ends every process of a network namespace, also those it did not start (see
// endEveryProcess).
//
// Thread rule: any thread. It does not promise that nothing enters the
// namespace afterwards: a namespace that another process may still enter (a
// live run's) is not one to end this way while that process works in it.
#include "standins/data_plane/process_ending.h"

#include <string>

namespace lumvale::standin {

// Ends every process of `namespaceName` (never this one): TERM, and KILL for
// those that linger. Returns once it is empty (also when the name is gone);
// throws std::runtime_error naming it when it cannot empty it, a process it
// cannot hold (`open` failed) or one that does not end.
void endEveryProcessIn(const std::string& namespaceName, const ProcessOpener& open = openProcess);

}  // namespace lumvale::standin
