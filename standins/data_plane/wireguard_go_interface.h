#pragma once
// One WireGuard interface served by Debian's `wireguard-go`, started inside a
// network namespace with `ip netns exec` as a child process and reached over
// its UAPI socket. The destructor removes the interface, ends the process by
// its pid and removes the socket file.
//
// Thread rule: one owner thread; set and get may be called from any thread.
#include "standins/data_plane/child_process.h"

#include <memory>
#include <string>
#include <string_view>

namespace lumvale::standin {

class WireGuardGoInterface {
public:
    // The folder every namespace's engine puts its UAPI socket in.
    static constexpr const char* kSocketFolder = "/var/run/wireguard";

    // Starts the engine for `name` in `namespaceName` and waits until its
    // socket answers. Throws std::runtime_error.
    WireGuardGoInterface(std::string namespaceName, std::string name, const std::string& logPath);
    ~WireGuardGoInterface();

    const std::string& name() const { return _name; }
    std::string socketPath() const;
    pid_t pid() const { return _process ? _process->pid() : -1; }

    int set(std::string_view setText) const;
    std::string get() const;

private:
    std::string _namespace;
    std::string _name;
    std::unique_ptr<ChildProcess> _process;
};

}  // namespace lumvale::standin
