#pragma once
// One run of the data plane: a client and a device network namespace joined by
// a veth pair (the underlay, one /30), with names unique to the run. Every
// namespace's engine shares one UAPI socket folder, so interface names carry
// the run's tag. Made, it first clears what a crashed run left: a socket whose
// engine no longer answers and a namespace of ours with no process inside.
//
// Thread rule: one owner thread. It does not end engines it did not start.
#include "standins/data_plane/network_namespace.h"

#include <optional>
#include <string>

namespace lumvale::standin {

// Why the data plane cannot run on this machine, or none when it can.
std::optional<std::string> dataPlaneUnavailable();

class DataPlaneRun {
public:
    static constexpr const char* kNamePrefix = "lvdp";
    static constexpr const char* kClientUnderlay = "198.18.0.1";
    static constexpr const char* kDeviceUnderlay = "198.18.0.2";

    // Throws std::runtime_error.
    DataPlaneRun();
    ~DataPlaneRun();

    const NetworkNamespace& client() const { return _client; }
    const NetworkNamespace& device() const { return _device; }
    // A new interface name of this run (at most 15 characters), `role` a letter.
    std::string interfaceName(char role);
    // The folder for the run's engine logs.
    const std::string& logFolder() const { return _logFolder; }

    // Removes stale sockets and namespaces of crashed runs.
    static void clearStale();

private:
    explicit DataPlaneRun(std::string tag);

    std::string _tag;
    std::string _logFolder;
    NetworkNamespace _client;
    NetworkNamespace _device;
    int _interfaces = 0;
};

}  // namespace lumvale::standin
