/*
 * Builds the network record for the data plane and passes its far end between processes as one
 * line of JSON. Writer and reader share one list of member names, and the reader accepts a file
 * only when each of them holds a non-empty text.
 */
#include "standins/data_plane/data_plane_network.h"

#include "standins/data_plane/device_peer.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumvale::standin {
namespace {

// The order matters: the reader fills DataPlanePeer by position from it.
constexpr const char* kMembers[] = {"clientPrivateKey", "devicePublicKey", "cloudEndpoint"};

}  // namespace

NetworkRecord dataPlaneNetwork(DataPlanePeer peer, std::string networkId, std::string networkName) {
    NetworkRecord record{.networkId = std::move(networkId), .networkName = std::move(networkName)};
    record.peerAddress = DevicePeer::kTunnelAddress;
    record.dataPlane = std::move(peer);
    return record;
}

void writeDataPlanePeer(const std::string& path, const DataPlanePeer& peer) {
    const nlohmann::json text = {{kMembers[0], peer.clientPrivateKey},
                                 {kMembers[1], peer.devicePublicKey},
                                 {kMembers[2], peer.cloudEndpoint}};
    const std::string bytes = text.dump() + "\n";
    // Created for its owner alone: it never exists readable by others.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // The mode given to open applies only to a file it creates, so fchmod narrows one that was
    // already there before the key is written. A short write counts as failure.
    const bool written = fd >= 0 && fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    if (!written) throw std::runtime_error("cannot write " + path);
}

DataPlanePeer readDataPlanePeer(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is_object refuses just as
    // it refuses an array.
    const nlohmann::json text = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (!text.is_object()) throw std::runtime_error(path + ": not a JSON object");
    std::string values[3];
    for (int i = 0; i < 3; ++i) {
        const auto found = text.find(kMembers[i]);
        // The type is checked before get, which would throw the library's own exception on a
        // number.
        if (found == text.end() || !found->is_string() || found->get<std::string>().empty()) {
            throw std::runtime_error(path + ": \"" + kMembers[i] + "\" is missing or not a text");
        }
        values[i] = found->get<std::string>();
    }
    return {values[0], values[1], values[2]};
}

}  // namespace lumvale::standin
