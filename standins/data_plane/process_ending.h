#pragma once
// Ends every process of a set (a network namespace's, those that carry a
// mark), also those that start others while it ends them (an engine that puts
// itself in the background forks a new process and lets its starter end).
// Each process is held by a descriptor of its own (a pidfd): its signals
// reach it, never another that took its pid after it ended. Where the kernel
// gives no descriptor at all, a caller may let it end its own processes by
// pid instead (see ByPid).
//
// Thread rule: any thread; one ending at a time per set is enough, two side
// by side only share the work. It does not promise that nothing joins the set
// after it returns.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumvale::standin {

// Opens a descriptor that holds the process `pid`: the descriptor, or minus
// the errno when it cannot. Only -ESRCH says that the process has ended.
using ProcessOpener = std::function<int(pid_t pid)>;
// The kernel's (pidfd_open).
int openProcess(pid_t pid);

// Whether an ending may signal by pid where no process can be held by a
// descriptor at all: the first open is refused with ENOSYS (a kernel before
// 5.3, some sandboxes) or EPERM (a system-call filter), before any process
// was held. Allowed for a set whose members a look tells for certain right
// before each signal: a run's own marked processes, its own namespaces,
// whose end leaves them running otherwise. A stopped process does not end by
// itself, so once stopped its pid stays its own; a look and the first stop
// leave a moment in which the pid may go to another process. Refused where a
// pid may belong to anyone and the ending has a safe way out (another run's
// namespaces, kept for a later clear).
enum class ByPid { refused, allowed };

// The processes an ending reaches, found among the machine's.
class ProcessSet {
public:
    virtual ~ProcessSet() = default;
    // What it is, for a failure's message ("the processes in the namespace lvdp-c-1a2b3c").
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
// one does not end in time. Where `byPid` allows it and no descriptor can be
// had, it ends them the same way by pid, each signal right after a look that
// finds the process still in `set`, each end seen by looking again; it then
// answers a line that says so and why, naming the set (none otherwise).
std::optional<std::string> endEveryProcess(const ProcessSet& set, int signal, std::chrono::milliseconds allowance,
                                           ByPid byPid = ByPid::refused, const ProcessOpener& open = openProcess);

}  // namespace lumvale::standin
