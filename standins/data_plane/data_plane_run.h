#pragma once
// One run of the data plane: a client and a device network namespace joined by
// a veth pair (the underlay, one /30), with names unique to the run. Every
// namespace's engine shares one UAPI socket folder, so interface names carry
// the run's tag. Its folder records the process that owns it; made, a run
// first clears what a killed run left (see clearStale).
//
// Thread rule: one owner thread. It ends engines it did not start only when
// told to (endLeftovers) or when they outlived a killed run.
#include "standins/data_plane/network_namespace.h"

#include <optional>
#include <string>

namespace lumvale::standin {

// Why the data plane cannot run on this machine, or none when it can.
std::optional<std::string> dataPlaneUnavailable();

// Where the client's engine runs: a run's client namespace, seen from the
// process that made the run or from a client started inside that namespace
// by another process (scripts/run.sh).
struct ClientSide {
    std::string namespaceName;
    std::string interfacePrefix;  // the client's interface names start so: unique in the run
    std::string logFolder;
};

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
    const std::string& logFolder() const { return _folder.path; }
    ClientSide clientSide() const;
    // The client side of the live run whose client namespace is `clientNamespace`.
    // Throws std::runtime_error when it names no such namespace.
    static ClientSide clientSideOf(const std::string& clientNamespace);

    // Ends by pid whatever still runs in the run's namespaces (never this
    // process) and removes the sockets of ours nothing answers on: an engine
    // whose owner was killed outlives it there.
    void endLeftovers();

    // Clears the runs whose owning process is gone (a killed test): the
    // engines still running in their namespaces are ended by pid, the
    // namespaces and folders removed; then every socket of ours that nothing
    // answers on. A live run, also one of another process, is never touched;
    // one without an owner record counts as gone only when nothing runs in it.
    static void clearStale();

private:
    // The run's folder, holding the owner's pid from before the namespaces
    // exist until after they are gone.
    struct OwnedFolder {
        explicit OwnedFolder(const std::string& tag);
        ~OwnedFolder();
        OwnedFolder(const OwnedFolder&) = delete;
        OwnedFolder& operator=(const OwnedFolder&) = delete;
        std::string path;
    };

    explicit DataPlaneRun(std::string tag);

    std::string _tag;
    OwnedFolder _folder;
    NetworkNamespace _client;
    NetworkNamespace _device;
    int _interfaces = 0;
};

}  // namespace lumvale::standin
