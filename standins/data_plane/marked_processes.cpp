#include "standins/data_plane/marked_processes.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace lumvale::standin {
namespace {

// The process session of `pid`, or none once it has ended.
std::optional<pid_t> sessionOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // After the command's name: its state, its parent, its group and its session.
    const auto name = line.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name + 1));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    if (!(fields >> state >> parent >> group >> session)) return std::nullopt;
    return session;
}

// Whether the environment `pid` started with holds the entry `mark`.
bool carries(pid_t pid, const std::string& mark) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(file, entry, '\0');) {
        if (entry == mark) return true;
    }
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
