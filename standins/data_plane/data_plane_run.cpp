#include "standins/data_plane/data_plane_run.h"

#include "standins/data_plane/child_process.h"
#include "standins/data_plane/namespace_ending.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"

#include <nlohmann/json.hpp>

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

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
// Beside it in a kept run's folder: why its own end kept it, for what tells the run's remains.
constexpr const char* kKeptFile = "kept";

std::filesystem::path folderOf(const std::filesystem::path& records, const std::string& tag) {
    return records / (std::string(DataPlaneRun::kNamePrefix) + "-" + tag);
}

std::string clientNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-c-" + tag; }
std::string relayNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-r-" + tag; }
std::string deviceNamespaceOf(const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + "-d-" + tag; }
std::vector<std::string> namespacesOf(const std::string& tag) {
    return {clientNamespaceOf(tag), relayNamespaceOf(tag), deviceNamespaceOf(tag)};
}

// The roles of a run's interfaces: 'c' client, 'd' device, 'u' underlay.
constexpr std::string_view kInterfaceRoles = "cdu";
// Where the names of a run's interfaces of `role` begin.
std::string interfacePrefixOf(char role, const std::string& tag) { return std::string(DataPlaneRun::kNamePrefix) + role + tag; }

// The client side of the run of `tag`, whose folder is `folder`.
ClientSide clientSideFor(const std::string& tag, const std::string& folder) {
    return {clientNamespaceOf(tag), interfacePrefixOf('c', tag), folder};
}

// Whether `text` is a run's tag: six hex digits, as newTag makes them.
bool isTag(std::string_view text) {
    return text.size() == 6 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The tag of the run of which `name` is a namespace's name, or none.
std::optional<std::string> namespaceTagOf(const std::string& name) {
    // Its tag ends it.
    if (name.size() < 6) return std::nullopt;
    const std::string tag = name.substr(name.size() - 6);
    if (!isTag(tag)) return std::nullopt;
    const std::vector<std::string> names = namespacesOf(tag);
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    return tag;
}

// The tag of the run of which `name` is an interface's name (a role, the tag, a counter), or none.
std::optional<std::string> interfaceTagOf(const std::string& name) {
    const std::size_t role = std::string_view(DataPlaneRun::kNamePrefix).size();
    if (name.size() < role + 1 + 6 + 1) return std::nullopt;
    const std::string tag = name.substr(role + 1, 6);
    const std::string_view counter = std::string_view(name).substr(role + 1 + 6);
    if (kInterfaceRoles.find(name[role]) == std::string_view::npos || !isTag(tag) ||
        !name.starts_with(interfacePrefixOf(name[role], tag)) ||
        counter.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return tag;
}

// The tags of the runs whose namespaces are on the machine or whose folders lie in `records`.
std::set<std::string> tagsFound(const std::filesystem::path& records) {
    std::set<std::string> tags;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
        if (const auto tag = namespaceTagOf(entry.path().filename().string())) tags.insert(*tag);
    }
    for (const auto& entry : std::filesystem::directory_iterator(records, ignored)) {
        // A run's folder, its tag last.
        const std::string name = entry.path().filename().string();
        const std::string tag = name.size() >= 6 ? name.substr(name.size() - 6) : std::string();
        if (isTag(tag) && entry.path() == folderOf(records, tag)) tags.insert(tag);
    }
    return tags;
}

// Removes the engines' sockets of the run of `tag` that nothing answers on.
void removeDeadSocketsOf(const std::string& tag) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(WireGuardGoInterface::kSocketFolder, ignored)) {
        const std::string name = entry.path().filename().string();
        const bool ours = name.starts_with(interfacePrefixOf('c', tag)) || name.starts_with(interfacePrefixOf('d', tag));
        if (ours && name.ends_with(".sock") && !uapiListening(entry.path().string())) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// Replaces `file` with the list of what the run of `tag` makes, as one whole.
void recordWhatIsMade(const std::string& file, const std::filesystem::path& records, const std::string& tag) {
    std::ostringstream made;
    made << folderOf(records, tag).string() << "\n";
    for (const std::string& name : namespacesOf(tag)) made << namespacePathOf(name) << "\n" << filesFolderOf(name) << "\n";
    for (const char role : {'c', 'd'}) {
        made << WireGuardGoInterface::kSocketFolder << "/" << interfacePrefixOf(role, tag) << "*.sock\n";
    }
    const std::string draft = file + ".draft";
    std::ofstream(draft, std::ios::trunc) << made.str();
    std::filesystem::rename(draft, file);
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

std::filesystem::path DataPlaneRun::recordsFolder() { return "/run/lumvale-data-plane"; }

std::filesystem::path DataPlaneRun::recordOf(const std::string& tag, const std::filesystem::path& records) {
    // The tag goes into a path: only a run's own form passes.
    if (!isTag(tag)) throw std::runtime_error("\"" + tag + "\" is not a data-plane run's tag");
    return folderOf(records, tag) / kOwnerFile;
}

std::optional<std::string> DataPlaneRun::tagOf(const std::string& name) {
    if (auto tag = namespaceTagOf(name)) return tag;
    // An engine's socket: its interface's name and ".sock".
    const std::string_view socket = ".sock";
    return interfaceTagOf(name.ends_with(socket) ? name.substr(0, name.size() - socket.size()) : name);
}

std::vector<std::string> DataPlaneRun::madeLeft(const std::string& madeRecord) {
    std::vector<std::string> left;
    std::ifstream record(madeRecord);
    for (std::string line; std::getline(record, line);) {
        if (line.empty()) continue;
        glob_t found{};
        if (glob(line.c_str(), 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                std::error_code ignored;
                if (std::filesystem::exists(found.gl_pathv[i], ignored)) left.emplace_back(found.gl_pathv[i]);
            }
        }
        globfree(&found);
    }
    return left;
}

std::optional<std::string> DataPlaneRun::whyKept(const std::filesystem::path& folder) {
    std::ifstream kept(folder / kKeptFile);
    std::string why;
    if (!std::getline(kept, why) || why.empty()) return std::nullopt;
    return why;
}

void DataPlaneRun::clearStale(const std::filesystem::path& records, const ProcessOpener& open) {
    std::error_code ignored;
    for (const std::string& tag : tagsFound(records)) {
        // Held until the run is cleared: no other clear takes it meanwhile.
        const OwnerLook look(recordOf(tag, records));
        if (look.owner() != OwnerLook::Owner::gone) continue;
        for (const std::string& name : namespacesOf(tag)) {
            // A namespace goes only once nothing runs in it: a process left in one
            // that no name reaches could never be ended. The record stays while
            // anything of the run does, for a later clear.
            try {
                endEveryProcessIn(name, ByPid::refused, open);
            } catch (const std::exception& e) {
                throw std::runtime_error("the stale data-plane run " + tag + " keeps " + name + ": " + e.what());
            }
            runCommand({"ip", "netns", "del", name});
            std::filesystem::remove_all(filesFolderOf(name), ignored);
        }
        removeDeadSocketsOf(tag);
        std::filesystem::remove_all(folderOf(records, tag), ignored);
    }
}

DataPlaneRun::DataPlaneRun(const std::string& madeRecord, const std::filesystem::path& records)
    : _folder((clearStale(records), madeRecord), records),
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

DataPlaneRun::OwnedFolder::OwnedFolder(const std::string& madeRecord, const std::filesystem::path& records) {
    std::filesystem::create_directories(records);
    // A tag another run holds already is drawn again: its folder is made by one run alone.
    for (;;) {
        tag = newTag();
        path = folderOf(records, tag).string();
        if (!madeRecord.empty()) recordWhatIsMade(madeRecord, records, tag);
        if (mkdir(path.c_str(), 0755) == 0) break;
        if (errno != EEXIST) throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    }
    try {
        record = std::make_unique<OwnerRecord>(std::filesystem::path(path) / kOwnerFile);
    } catch (...) {
        std::filesystem::remove_all(path);
        throw;
    }
}

DataPlaneRun::OwnedFolder::~OwnedFolder() {
    // Removed while its record is still held, so that no clear takes the run meanwhile.
    std::error_code ignored;
    if (!kept) std::filesystem::remove_all(path, ignored);
}

ClientSide DataPlaneRun::clientSide() const { return clientSideFor(_tag, _folder.path); }

ClientSide DataPlaneRun::clientSideOf(const std::string& clientNamespace) {
    // The name goes into paths and command lines: only a run's own form passes.
    const std::optional<std::string> tag = namespaceTagOf(clientNamespace);
    if (!tag || clientNamespace != clientNamespaceOf(*tag)) {
        throw std::runtime_error("\"" + clientNamespace + "\" is not the client namespace of a data-plane run");
    }
    if (!std::filesystem::exists(namespacePathOf(clientNamespace)) ||
        OwnerLook(recordOf(*tag)).owner() != OwnerLook::Owner::live) {
        throw std::runtime_error("no data-plane run owns the namespace " + clientNamespace);
    }
    return clientSideFor(*tag, folderOf(recordsFolder(), *tag).string());
}

std::vector<std::string> DataPlaneRun::endLeftovers(const ProcessOpener& open) {
    std::vector<std::string> byPid;
    try {
        for (const NetworkNamespace* space : {&_client, &_relay, &_device}) {
            if (auto line = endEveryProcessIn(space->name(), ByPid::allowed, open)) byPid.push_back(std::move(*line));
        }
    } catch (const std::exception& e) {
        // A namespace removed with a process in it could never be ended: the run stays whole, stale once this process ends.
        for (NetworkNamespace* space : {&_client, &_relay, &_device}) space->keep();
        _folder.kept = true;
        const std::string why = "the data-plane run " + _tag + " is kept for a later run's clear: " + e.what();
        std::ofstream(std::filesystem::path(_folder.path) / kKeptFile, std::ios::trunc) << why << "\n";
        throw std::runtime_error(why);
    }
    removeDeadSocketsOf(_tag);
    return byPid;
}

std::string DataPlaneRun::interfaceName(char role) {
    // "lvdp" + role + six hex digits + a counter: at most 15 characters.
    return interfacePrefixOf(role, _tag) + std::to_string(_interfaces++);
}

}  // namespace lumvale::standin
