#pragma once
// What of a run of scripts/run.sh is still on the machine, as its closing
// lines name it: the processes of its marked sets (see MarkedProcesses), those
// that run in the namespaces its data plane listed as made (found by their
// namespace, also one whose environment cannot be read), each once, every
// path of that list that is still there (see DataPlaneRun::madeLeft) and, for
// a run that its own end kept, why (see DataPlaneRun::whyKept).
//
// Thread rule: any thread. A look, not a hold: what it finds may end, and
// more may start, right after it.
#include "standins/data_plane/process_ending.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumvale::standin {

struct RunRemains {
    struct Process {
        pid_t pid = 0;
        std::string command;  // as commandLineOf gives it
    };
    std::vector<Process> processes;
    std::vector<std::string> paths;
    std::vector<std::string> whyKept;

    bool empty() const { return processes.empty() && paths.empty(); }
};

// What is left of the run whose parts are `sets` and whose data plane listed
// what it makes in `madeRecord` (none of it when that cannot be read). A
// process that has no command line left (it has just ended) is not counted.
RunRemains remainsOf(const std::vector<const ProcessSet*>& sets, const std::string& madeRecord);

}  // namespace lumvale::standin
