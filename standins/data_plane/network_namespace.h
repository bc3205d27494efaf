#pragma once
// A named network namespace made with `ip netns add` and removed with its
// owner (unless kept), and a guard that moves the calling thread into one.
//
// Thread rule: a namespace belongs to one owner thread. The guard acts on the
// thread that made it, which must also destroy it: a network namespace is
// per thread, and a socket keeps the namespace it was made in, so threads and
// sockets made inside the guard stay in the namespace after it ends.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumvale::standin {

// `ip -n namespaceName arguments...`; throws std::runtime_error on failure.
std::string ipIn(const std::string& namespaceName, std::initializer_list<std::string> arguments);
// Where `ip netns add` names the namespace.
inline std::string namespacePathOf(const std::string& namespaceName) { return "/run/netns/" + namespaceName; }
// The namespace that `path` names, when it is where `ip netns add` names one.
inline std::optional<std::string> namespaceAt(const std::string& path) {
    const std::string folder = namespacePathOf("");
    if (!path.starts_with(folder) || path.size() == folder.size() || path.find('/', folder.size()) != std::string::npos) {
        return std::nullopt;
    }
    return path.substr(folder.size());
}
// The namespace's own files, which `ip netns exec` shows over those of /etc.
inline std::string filesFolderOf(const std::string& namespaceName) { return "/etc/netns/" + namespaceName; }
// The resolver file `ip netns exec` shows as /etc/resolv.conf inside `namespaceName`.
inline std::string resolverFileOf(const std::string& namespaceName) {
    return filesFolderOf(namespaceName) + "/resolv.conf";
}

// A network namespace as the kernel knows it, whatever names it, if any.
struct NamespaceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
// The namespace named `namespaceName`, or none when no such name exists.
std::optional<NamespaceIdentity> identityOf(const std::string& namespaceName);
// Whether the process `pid` runs in `space` (one that has ended runs nowhere).
bool runsIn(pid_t pid, const NamespaceIdentity& space);
// The processes running in `space`, found by their own namespace, not by
// their parents: also one that has just gone to the background.
std::vector<pid_t> processesIn(const NamespaceIdentity& space);
// The processes running in `namespaceName`, or none when it is gone.
std::optional<std::vector<pid_t>> processesIn(const std::string& namespaceName);

class NetworkNamespace {
public:
    // Throws std::runtime_error when `ip netns add` fails.
    explicit NetworkNamespace(std::string name);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return _name; }
    // `ip -n NAME arguments...` in this namespace; throws on failure.
    std::string ip(std::initializer_list<std::string> arguments) const { return ipIn(_name, arguments); }
    std::string resolverFile() const { return resolverFileOf(_name); }
    // Leaves the namespace on the machine when this object ends.
    void keep() { _kept = true; }

private:
    std::string _name;
    bool _kept = false;
};

// Inside, the thread also sees the namespace's own files in /etc (its
// resolver configuration) as `ip netns exec` shows them, and so do the threads
// and processes it starts there.
class ScopedNamespaceEntry {
public:
    // Throws std::runtime_error when the thread cannot enter `name`.
    explicit ScopedNamespaceEntry(const std::string& name);
    ~ScopedNamespaceEntry();
    ScopedNamespaceEntry(const ScopedNamespaceEntry&) = delete;
    ScopedNamespaceEntry& operator=(const ScopedNamespaceEntry&) = delete;

private:
    // Back to the namespaces and working folder of before.
    void leave();

    int _previous = -1;
    int _previousMounts = -1;
    std::filesystem::path _workingFolder;
};

// Moves the calling thread into `name` for good (a worker that lives there).
void enterNamespace(const std::string& name);

}  // namespace lumvale::standin
