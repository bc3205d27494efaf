#pragma once
// Ends every process of a network namespace, also those it did not start and
// those that start others while it ends them (an engine that puts itself in
// the background forks a new process and lets its starter end).
//
// Thread rule: any thread; one call at a time per namespace is enough, two
// side by side only share the work. It does not promise that nothing enters
// the namespace afterwards: a namespace that another process may still enter
// (a live run's) is not one to end this way while that process works in it.
#include <string>

namespace lumvale::standin {

// Stops every process of `namespaceName` (never this one), looking again
// until a look finds none new, so that none starts another unseen; then asks
// them to end, forces those that linger, and starts over until a look finds
// the namespace empty. Returns whether it is (also when the name is gone);
// false only when a forced process did not end in time.
bool endEveryProcessIn(const std::string& namespaceName);

}  // namespace lumvale::standin
