/*
 * Gathers what is left of one run in an order that matters: the paths come first, because the
 * namespaces among them give the second test by which processes are matched, and the machine's
 * processes are gone through last. It keeps nothing between calls.
 */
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
    std::vector<NamespaceIdentity> spaces;
    for (const std::string& path : remains.paths) {
        if (std::optional<std::string> why = DataPlaneRun::whyKept(path)) remains.whyKept.push_back(std::move(*why));
        // A path that yields no namespace identity stays in the list of paths; it only adds
        // nothing to match processes against.
        if (const std::optional<std::string> name = namespaceAt(path)) {
            if (const std::optional<NamespaceIdentity> space = identityOf(*name)) spaces.push_back(*space);
        }
    }
    // One look at the machine's processes finds each once, whichever sets it is in.
    const auto ofTheRun = [&](pid_t pid) {
        return std::any_of(sets.begin(), sets.end(), [pid](const ProcessSet* set) { return set->holds(pid); }) ||
               std::any_of(spaces.begin(), spaces.end(), [pid](const NamespaceIdentity& space) { return runsIn(pid, space); });
    };
    for (const pid_t pid : processesWhere(ofTheRun)) {
        std::string command = commandLineOf(pid);
        if (!command.empty()) remains.processes.push_back({pid, std::move(command)});
    }
    return remains;
}

}  // namespace lumvale::standin
