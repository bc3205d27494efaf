#include "standins/data_plane/data_plane_run.h"

#include "standins/data_plane/child_process.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace lumvale::standin {
namespace {

std::string newTag() {
    std::random_device random;
    std::ostringstream tag;
    tag << std::hex << (random() & 0xffffffu);
    return tag.str();
}


}  // namespace

std::optional<std::string> dataPlaneUnavailable() {
    if (geteuid() != 0) return "the data plane needs root";
    if (access("/dev/net/tun", R_OK | W_OK) != 0) return "the data plane needs /dev/net/tun";
    for (const char* program : {"ip", "wireguard-go"}) {
        if (runCommand({"which", program}).exitCode != 0) {
            return std::string("the data plane needs ") + program + " (scripts/setup.sh installs it)";
        }
    }
    if (runCommand({"unshare", "-n", "true"}).exitCode != 0) return "the data plane needs network namespaces";
    return std::nullopt;
}

void DataPlaneRun::clearStale() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(WireGuardGoInterface::kSocketFolder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kNamePrefix) && name.ends_with(".sock") && !uapiListening(entry.path().string())) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kNamePrefix)) continue;
        const CommandResult pids = runCommand({"ip", "netns", "pids", name});
        if (pids.exitCode == 0 && pids.output.empty()) {
            runCommand({"ip", "netns", "del", name});
            std::filesystem::remove_all("/etc/netns/" + name, ignored);
        }
    }
}

DataPlaneRun::DataPlaneRun() : DataPlaneRun((clearStale(), newTag())) {}

DataPlaneRun::DataPlaneRun(std::string tag)
    : _tag(std::move(tag)),
      _logFolder(std::filesystem::temp_directory_path() / (std::string(kNamePrefix) + "-" + _tag)),
      _client(std::string(kNamePrefix) + "-c-" + _tag),
      _device(std::string(kNamePrefix) + "-d-" + _tag) {
    std::filesystem::create_directories(_logFolder);
    const std::string clientEnd = interfaceName('u');
    const std::string deviceEnd = interfaceName('u');
    _client.ip({"link", "add", clientEnd, "type", "veth", "peer", "name", deviceEnd, "netns", _device.name()});
    _client.ip({"addr", "add", std::string(kClientUnderlay) + "/30", "dev", clientEnd});
    _device.ip({"addr", "add", std::string(kDeviceUnderlay) + "/30", "dev", deviceEnd});
    _client.ip({"link", "set", clientEnd, "up"});
    _device.ip({"link", "set", deviceEnd, "up"});
}

DataPlaneRun::~DataPlaneRun() {
    std::error_code ignored;
    std::filesystem::remove_all(_logFolder, ignored);
}

std::string DataPlaneRun::interfaceName(char role) {
    // "lvdp" + role + six hex digits + a counter: at most 15 characters.
    return std::string(kNamePrefix) + role + _tag + std::to_string(_interfaces++);
}

}  // namespace lumvale::standin
