#pragma once
// Ends every process of a set (a network namespace's, those that carry a
// mark), also those that start others while it ends them (an engine that puts
// itself in the background forks a new process and lets its starter end).
// Each process is held by a descriptor of its own (a pidfd): its signals
// reach it, never another that took its pid after it ended.
//
// Thread rule: any thread; one ending at a time per set is enough, two side
// by side only share the work. It does not promise that nothing joins the set
// after it returns.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace lumvale::standin {

// Opens a descriptor that holds the process `pid`: the descriptor, or minus
// the errno when it cannot. Only -ESRCH says that the process has ended.
using ProcessOpener = std::function<int(pid_t pid)>;
// The kernel's (pidfd_open).
int openProcess(pid_t pid);

// The processes an ending reaches, found among the machine's.
class ProcessSet {
public:
    virtual ~ProcessSet() = default;
    // What it is, for a failure's message ("the namespace lvdp-c-1a2b3c").
    virtual std::string name() const = 0;
    // Whether `pid` is in it; asked again once the process is held, since
    // between a look and its descriptor the pid may have gone to another.
    virtual bool holds(pid_t pid) const = 0;
};

// Stops every process of `set` (never this one), looking again until a look
// finds none new, so that none starts another unseen; then gives them
// `signal`, forces (KILL) those still there `allowance` later, and starts
// over until a look finds the set empty. Throws std::runtime_error naming
// the set and the process when a process cannot be held for any reason but
// its having ended (the processes it stopped go on then), or when a forced
// one does not end in time.
void endEveryProcess(const ProcessSet& set, int signal, std::chrono::milliseconds allowance,
                     const ProcessOpener& open = openProcess);

}  // namespace lumvale::standin
