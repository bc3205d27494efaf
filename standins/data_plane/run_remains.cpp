#include "standins/data_plane/run_remains.h"

#include "standins/data_plane/child_process.h"
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/network_namespace.h"

#include <algorithm>
#include <optional>

namespace lumvale::standin {

RunRemains remainsOf(const std::vector<const ProcessSet*>& sets, const std::string& madeRecord) {
    RunRemains remains;
    remains.paths = DataPlaneRun::madeLeft(madeRecord);
    std::vector<pid_t> found;
    for (const ProcessSet* set : sets) {
        for (const pid_t pid : processesWhere([set](pid_t one) { return set->holds(one); })) found.push_back(pid);
    }
    for (const std::string& path : remains.paths) {
        if (std::optional<std::string> why = DataPlaneRun::whyKept(path)) remains.whyKept.push_back(std::move(*why));
        if (const std::optional<std::string> name = namespaceAt(path)) {
            const std::vector<pid_t> inside = processesIn(*name).value_or(std::vector<pid_t>{});
            found.insert(found.end(), inside.begin(), inside.end());
        }
    }
    for (const pid_t pid : found) {
        if (std::any_of(remains.processes.begin(), remains.processes.end(),
                        [pid](const RunRemains::Process& one) { return one.pid == pid; })) {
            continue;
        }
        std::string command = commandLineOf(pid);
        if (!command.empty()) remains.processes.push_back({pid, std::move(command)});
    }
    return remains;
}

}  // namespace lumvale::standin
