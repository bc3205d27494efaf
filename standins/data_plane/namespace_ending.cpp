#include "standins/data_plane/namespace_ending.h"

#include "standins/data_plane/network_namespace.h"

#include <signal.h>

#include <utility>

namespace lumvale::standin {
namespace {

// An engine ends within moments of TERM; one that lingers is forced.
constexpr std::chrono::seconds kEngineAllowance{5};

// The processes of one namespace, known by its identity: still found when
// another process removes its name meanwhile.
class NamespaceProcesses final : public ProcessSet {
public:
    NamespaceProcesses(std::string namespaceName, const NamespaceIdentity& space)
        : _name(std::move(namespaceName)), _space(space) {}
    std::string name() const override { return "the processes in the namespace " + _name; }
    bool holds(pid_t pid) const override { return runsIn(pid, _space); }

private:
    const std::string _name;
    const NamespaceIdentity _space;
};

}  // namespace

std::optional<std::string> endEveryProcessIn(const std::string& namespaceName, ByPid byPid, const ProcessOpener& open) {
    const std::optional<NamespaceIdentity> space = identityOf(namespaceName);
    if (!space) return std::nullopt;
    return endEveryProcess(NamespaceProcesses(namespaceName, *space), SIGTERM, kEngineAllowance, byPid, open);
}

}  // namespace lumvale::standin
