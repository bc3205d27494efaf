/*
 * Decides membership of a marked set afresh on each query, from the process's environment in /proc
 * and, when a session was given, from its current session.
 */
#include "standins/data_plane/marked_processes.h"

#include "standins/data_plane/child_process.h"

#include <fstream>
#include <utility>

namespace lumvale::standin {
namespace {

// Whether the environment `pid` started with holds the entry `mark`.
bool carries(pid_t pid, const std::string& mark) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(file, entry, '\0');) {
        // The whole entry must match: the mark RUN=1 does not select a process carrying RUN=12.
        if (entry == mark) return true;
    }
    // An environment that cannot be opened yields no entries, so its process counts as unmarked.
    return false;
}

}  // namespace

MarkedProcesses::MarkedProcesses(std::string mark, std::optional<pid_t> session)
    : _mark(std::move(mark)), _session(session) {}

std::string MarkedProcesses::name() const {
    return "the processes marked " + _mark + (_session ? " in session " + std::to_string(*_session) : "");
}

bool MarkedProcesses::holds(pid_t pid) const {
    return carries(pid, _mark) && (!_session || sessionOf(pid) == _session);
}

}  // namespace lumvale::standin
