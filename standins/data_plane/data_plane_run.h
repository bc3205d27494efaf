#pragma once
// One run of the data plane: a client, a relay and a device network namespace,
// with names unique to the run, and two ways from the client to the device:
// the cloud path (the client's link to the relay, the relay's link to the
// device; the relay forwards in user space, it routes nothing) and the direct
// path (a link of its own, straight). Each link is a veth pair on one /30.
// Every namespace's engine shares one UAPI socket folder, so interface names
// carry the run's tag. Its folder records the process that owns it (see
// OwnerRecord) before any namespace is made; made, a run first clears what a
// killed run left (see clearStale).
//
// Thread rule: one owner thread. It ends engines it did not start only when
// told to (endLeftovers) or when they outlived a killed run.
#include "standins/data_plane/network_namespace.h"
#include "standins/data_plane/process_ending.h"
#include "standins/data_plane/run_owner_record.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // The cloud path's first leg: the client and the relay's public address.
    static constexpr const char* kClientUnderlay = "198.18.0.1";
    static constexpr const char* kRelayAddress = "198.18.0.2";
    // Its second leg: the relay and the device.
    static constexpr const char* kRelayInside = "198.18.0.5";
    static constexpr const char* kDeviceUnderlay = "198.18.0.6";
    // The direct path.
    static constexpr const char* kClientDirect = "198.18.0.9";
    static constexpr const char* kDeviceDirect = "198.18.0.10";

    // Throws std::runtime_error. With `madeRecord`, that file lists, before
    // any of it is made, every path the run makes on the machine, one a line
    // (its engines' sockets as a pattern): what a killed run left is found there.
    // Its owner record goes in `records` (a test's own folder, which no other
    // process's clear reads), whose stale runs it clears first.
    explicit DataPlaneRun(const std::string& madeRecord = {}, const std::filesystem::path& records = recordsFolder());
    ~DataPlaneRun();

    const NetworkNamespace& client() const { return _client; }
    const NetworkNamespace& relay() const { return _relay; }
    const NetworkNamespace& device() const { return _device; }
    // Takes both ends of the direct path's link down, or up again.
    void setDirectLink(bool up) const;
    // The bytes the client sent over the direct path's link. Throws std::runtime_error.
    std::int64_t directLinkSentBytes() const;
    // A new interface name of this run (at most 15 characters), `role` a letter.
    std::string interfaceName(char role);
    // The folder for the run's engine logs.
    const std::string& logFolder() const { return _folder.path; }
    ClientSide clientSide() const;
    // The client side of the live run whose client namespace is `clientNamespace`, recorded in the machine's folder.
    // Throws std::runtime_error when it names no such namespace.
    static ClientSide clientSideOf(const std::string& clientNamespace);

    // Ends every process still running in the run's namespaces (never this
    // process), found by their namespace, and removes the run's sockets that
    // nothing answers on: an engine whose owner was killed outlives it there.
    // Where no process can be held by a descriptor it ends them by pid (the
    // namespaces are the run's own, which no other process removes), and
    // answers a line for each namespace so ended (see endEveryProcess).
    // Throws std::runtime_error naming the namespace it cannot empty; the run
    // then keeps its namespaces and its folder, for the clear of a later run,
    // and writes why into its folder (see whyKept).
    std::vector<std::string> endLeftovers(const ProcessOpener& open = openProcess);
    // Why the run whose folder is `folder` was kept by its own end, as that
    // end said it; none for a folder that is no kept run's.
    static std::optional<std::string> whyKept(const std::filesystem::path& folder);

    // The folder where a run's folder, with its owner record, lies: one for
    // the machine, beside the namespaces' names, whatever TMPDIR a run has.
    static std::filesystem::path recordsFolder();
    // The owner record of the run of `tag` in `records`. Throws
    // std::runtime_error when `tag` is not a run's tag.
    static std::filesystem::path recordOf(const std::string& tag, const std::filesystem::path& records = recordsFolder());
    // The tag of the run whose name `name` is: one of its namespaces', an
    // interface's (its engine's too) or an engine's socket's; none when it
    // names no run. Whether a name has the data plane's form at all, a run's
    // or not, is isDataPlaneName.
    static std::optional<std::string> tagOf(const std::string& name);
    static bool isDataPlaneName(const std::string& name) { return name.starts_with(kNamePrefix); }
    // What a run listed in `madeRecord` (see the constructor) that is still
    // on the machine: each path, in the record's order, its pattern of the
    // engines' sockets matched. None when the record cannot be read.
    static std::vector<std::string> madeLeft(const std::string& madeRecord);

    // Clears the runs recorded in `records` whose owning process is gone (a
    // killed test): every process still running in their namespaces is
    // ended, then the namespaces, their files, the engines' sockets and the
    // run's folder are removed. A live run, also one of another process or
    // one being made, is never touched, nor a namespace that `records` holds
    // no record of. Throws std::runtime_error naming the namespace whose
    // processes it cannot end (`open` holds each, and nothing is signalled by
    // pid there: keeping the namespace for a later clear costs nothing, while
    // a pid looked at may belong to anyone by the time of its signal); that
    // namespace and the run's record stay, for a later clear.
    static void clearStale(const std::filesystem::path& records = recordsFolder(),
                           const ProcessOpener& open = openProcess);

private:
    // The run's folder, holding the owner's record from before the namespaces
    // exist until after they are gone; its name holds a tag no other run has.
    struct OwnedFolder {
        OwnedFolder(const std::string& madeRecord, const std::filesystem::path& records);
        ~OwnedFolder();
        OwnedFolder(const OwnedFolder&) = delete;
        OwnedFolder& operator=(const OwnedFolder&) = delete;
        std::string tag;
        std::string path;
        std::unique_ptr<OwnerRecord> record;
        bool kept = false;  // left for a later clear
    };
    // A veth pair between two of the run's namespaces, each end with its
    // address on one /30 and up; answers its ends' names.
    std::pair<std::string, std::string> link(const NetworkNamespace& one, const char* oneAddress,
                                             const NetworkNamespace& other, const char* otherAddress);

    OwnedFolder _folder;
    const std::string _tag = _folder.tag;
    NetworkNamespace _client;
    NetworkNamespace _relay;
    NetworkNamespace _device;
    int _interfaces = 0;
    std::pair<std::string, std::string> _directLink;  // its client end, its device end
};

}  // namespace lumvale::standin
