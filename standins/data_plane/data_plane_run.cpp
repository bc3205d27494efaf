#include "standins/data_plane/data_plane_run.h"

#include "standins/data_plane/child_process.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace lumvale::standin {
namespace {

std::string newTag() {
    std::random_device random;
    std::ostringstream tag;
    // Always six digits: a name's tag ends where its counter begins.
    tag << std::hex << std::setw(6) << std::setfill('0') << (random() & 0xffffffu);
    return tag.str();
}

constexpr const char* kOwnerFile = "owner";

std::filesystem::path folderOf(const std::string& tag) {
    return std::filesystem::temp_directory_path() / (std::string(DataPlaneRun::kNamePrefix) + "-" + tag);
}

std::string clientNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-c-" + tag; }
std::string relayNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-r-" + tag; }
std::string deviceNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-d-" + tag; }

// Where the names of a run's interfaces of `role` ('c' client, 'd' device, 'u' underlay) begin.
std::string interfacePrefixOf(char role, const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + role + tag; }

ClientSide clientSideFor(const std::string& tag) {
    return {clientNamespaceOf(tag), interfacePrefixOf('c', tag), folderOf(tag).string()};
}

// The process that owns the run of `tag`, as its folder records it.
std::optional<pid_t> ownerOf(const std::string& tag) {
    std::ifstream owner(folderOf(tag) / kOwnerFile);
    pid_t pid = 0;
    if (!(owner >> pid)) return std::nullopt;
    return pid;
}

// Ends a process that is not our child: asked first, forced when it lingers.
void endProcess(pid_t pid) {
    if (pid <= 1 || !processRunning(pid)) return;
    kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (processRunning(pid)) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends every process of `pids` but this one.
void endProcesses(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        if (pid != getpid()) endProcess(pid);
    }
}

void removeDeadSockets() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(WireGuardGoInterface::kSocketFolder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(DataPlaneRun::kNamePrefix) && name.ends_with(".sock") && !uapiListening(entry.path().string())) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

}  // namespace

std::optional<std::string> dataPlaneUnavailable() {
    if (geteuid() != 0) return "the data plane needs root";
    if (access("/dev/net/tun", R_OK | W_OK) != 0) return "the data plane needs /dev/net/tun";
    for (const char* program : {"ip", "wireguard-go", "nft"}) {
        if (runCommand({"which", program}).exitCode != 0) {
            return std::string("the data plane needs ") + program + " (scripts/setup.sh installs it)";
        }
    }
    if (runCommand({"unshare", "-n", "true"}).exitCode != 0) return "the data plane needs network namespaces";
    return std::nullopt;
}

void DataPlaneRun::clearStale() {
    std::error_code ignored;
    const std::string ours = std::string(kNamePrefix) + "-";
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
        const std::string name = entry.path().filename().string();
        // "lvdp-c-<tag>", "lvdp-r-<tag>" and "lvdp-d-<tag>"
        if (!name.starts_with(ours) || name.size() <= ours.size() + 2) continue;
        const std::string tag = name.substr(ours.size() + 2);
        const std::optional<std::vector<pid_t>> inside = processesIn(name);
        if (!inside) continue;
        // A run without an owner record (made by an older build) is judged by
        // whether anything still runs inside it.
        const std::optional<pid_t> owner = ownerOf(tag);
        if (owner ? processRunning(*owner) : !inside->empty()) continue;
        // The engines of a killed run outlive it inside its namespaces.
        endProcesses(*inside);
        runCommand({"ip", "netns", "del", name});
        std::filesystem::remove_all("/etc/netns/" + name, ignored);
        std::filesystem::remove_all(folderOf(tag), ignored);
    }
    removeDeadSockets();
}

DataPlaneRun::DataPlaneRun() : DataPlaneRun((clearStale(), newTag())) {}

DataPlaneRun::DataPlaneRun(std::string tag)
    : _tag(std::move(tag)),
      _folder(_tag),
      _client(clientNamespaceOf(_tag)),
      _relay(relayNamespaceOf(_tag)),
      _device(deviceNamespaceOf(_tag)) {
    link(_client, kClientUnderlay, _relay, kRelayAddress);
    link(_relay, kRelayInside, _device, kDeviceUnderlay);
    _directLink = link(_client, kClientDirect, _device, kDeviceDirect);
}

std::pair<std::string, std::string> DataPlaneRun::link(const NetworkNamespace& one, const char* oneAddress,
                                                       const NetworkNamespace& other, const char* otherAddress) {
    const std::string oneEnd = interfaceName('u');
    const std::string otherEnd = interfaceName('u');
    one.ip({"link", "add", oneEnd, "type", "veth", "peer", "name", otherEnd, "netns", other.name()});
    one.ip({"addr", "add", std::string(oneAddress) + "/30", "dev", oneEnd});
    other.ip({"addr", "add", std::string(otherAddress) + "/30", "dev", otherEnd});
    one.ip({"link", "set", oneEnd, "up"});
    other.ip({"link", "set", otherEnd, "up"});
    return {oneEnd, otherEnd};
}

void DataPlaneRun::setDirectLink(bool up) const {
    const std::string state = up ? "up" : "down";
    _client.ip({"link", "set", _directLink.first, state});
    _device.ip({"link", "set", _directLink.second, state});
}

std::int64_t DataPlaneRun::directLinkSentBytes() const {
    const nlohmann::json links =
        nlohmann::json::parse(_client.ip({"-json", "-statistics", "link", "show", "dev", _directLink.first}), nullptr, false);
    if (!links.is_array() || links.empty() || !links[0].contains("stats64")) {
        throw std::runtime_error("no statistics for " + _directLink.first);
    }
    return links[0]["stats64"]["tx"]["bytes"].get<std::int64_t>();
}

DataPlaneRun::~DataPlaneRun() = default;

DataPlaneRun::OwnedFolder::OwnedFolder(const std::string& tag) : path(folderOf(tag).string()) {
    std::filesystem::create_directories(path);
    std::ofstream(std::filesystem::path(path) / kOwnerFile) << getpid() << "\n";
}

DataPlaneRun::OwnedFolder::~OwnedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

ClientSide DataPlaneRun::clientSide() const { return clientSideFor(_tag); }

ClientSide DataPlaneRun::clientSideOf(const std::string& clientNamespace) {
    // The name goes into paths and command lines: only a run's own form passes.
    static const std::regex form(std::string(kNamePrefix) + "-c-([0-9a-f]{1,6})");
    std::smatch match;
    if (!std::regex_match(clientNamespace, match, form)) {
        throw std::runtime_error("\"" + clientNamespace + "\" is not the client namespace of a data-plane run");
    }
    const std::string tag = match[1];
    const std::optional<pid_t> owner = ownerOf(tag);
    if (!std::filesystem::exists("/run/netns/" + clientNamespace) || !owner || !processRunning(*owner)) {
        throw std::runtime_error("no data-plane run owns the namespace " + clientNamespace);
    }
    return clientSideFor(tag);
}

void DataPlaneRun::endLeftovers() {
    for (const NetworkNamespace* space : {&_client, &_relay, &_device}) {
        endProcesses(processesIn(space->name()).value_or(std::vector<pid_t>{}));
    }
    removeDeadSockets();
}

std::string DataPlaneRun::interfaceName(char role) {
    // "lvdp" + role + six hex digits + a counter: at most 15 characters.
    return interfacePrefixOf(role, _tag) + std::to_string(_interfaces++);
}

}  // namespace lumvale::standin
