/*
 * Runs two WireGuard engines in the device namespace, one for the cloud path and one for the
 * direct path, and puts the in-network services on a worker there. Both engines accept the same
 * client address, so connection marks decide which one carries an answer. The agent's network
 * reply advertises the direct engine, and its peer status compares that engine's last handshake
 * with the time the network was last asked for. The engines and addresses must exist before the
 * services listen.
 */
#include "standins/data_plane/device_peer.h"

#include "standins/data_plane/uapi_client.h"

#include <QHostAddress>

#include <stdexcept>

namespace lumvale::standin {
namespace {

// The routing table and the mark of the direct path.
constexpr const char* kDirectTable = "100";
constexpr const char* kDirectMark = "1";

}  // namespace

DevicePeer::DevicePeer(DataPlaneRun& run)
    : _run(run),
      _keys(X25519KeyPair::generate()),
      _directKeys(X25519KeyPair::generate()),
      _worker(run.device().name()) {
    _cloud = engine(_keys.privateHex, kListenPort);
    _direct = engine(_directKeys.privateHex, kDirectPort);
    // The /24 also makes the cloud engine the ordinary route to the tunnel network, which answers
    // without the direct mark follow.
    run.device().ip({"addr", "add", std::string(kTunnelAddress) + "/24", "dev", _cloud->name()});
    run.device().ip({"addr", "add", std::string(InMemoryControlPlane::kTunnelDns) + "/32", "dev", "lo"});
    answerByTheArrivalPath();
    // The services are created on the worker, and later calls and the destructor reach them
    // through it too, so _networkAsked needs no lock.
    _worker.call([this] {
        _services = std::make_unique<Services>();
        const QHostAddress tunnel(QString::fromLatin1(kTunnelAddress));
        _services->log.listen(tunnel, {});
        _services->agent.setNetworkReply({{"serverWireGuardPublicKey", _directKeys.publicBase64},
                                          {"serverPublicIP", DataPlaneRun::kDeviceDirect},
                                          {"serverPublicPort", std::to_string(kDirectPort)},
                                          {"serverWireGuardPort", std::to_string(kDirectPort)}});
        _services->agent.setPeerStatusSource([this] { return base::Json(directHandshakeSinceAsked()); });
        // Each "/get/network" request moves the time forward, so a handshake completed before the
        // latest request no longer counts as success.
        QObject::connect(&_services->agent, &standins::P2PAgentStandin::requestReceived, &_services->agent, [this] {
            if (base::json::string(_services->agent.requests().back(), "api") == "/get/network") {
                _networkAsked = std::chrono::system_clock::now();
            }
        });
        _services->agent.listen(tunnel);
        _services->dns.listen(QHostAddress(QString::fromLatin1(InMemoryControlPlane::kTunnelDns)));
    });
}

// The services end on the worker that made them, before the interface holding their tunnel address
// is deleted. Deleting its interface also makes a wireguard-go process exit.
DevicePeer::~DevicePeer() {
    _worker.call([this] { _services.reset(); });
    for (const auto* engine : {&_direct, &_cloud}) {
        runCommand({"ip", "-n", _run.device().name(), "link", "del", (*engine)->name()});
    }
}

std::unique_ptr<WireGuardGoInterface> DevicePeer::engine(const std::string& privateHex, int port) {
    const std::string name = _run.interfaceName('d');
    auto interface =
        std::make_unique<WireGuardGoInterface>(_run.device().name(), name, _run.logFolder() + "/" + name + ".log");
    // The key and port are set before the link comes up; zero means the engine accepted them.
    if (const int error = interface->set("private_key=" + privateHex + "\nlisten_port=" + std::to_string(port) + "\n");
        error != 0) {
        throw std::runtime_error("the device engine refused its key: errno=" + std::to_string(error));
    }
    _run.device().ip({"link", "set", name, "up"});
    return interface;
}

void DevicePeer::answerByTheArrivalPath() {
    const std::string& device = _run.device().name();
    // For example, a packet arriving by the direct engine sets the connection's mark to 1. The
    // answer copies that mark, and the route-type chain makes the kernel choose its route again:
    // mark 1 selects table 100, which leads back through the direct engine. A later arrival by the
    // cloud engine resets the mark to 0, and answers return to the main table.
    runChecked({"ip", "netns", "exec", device, "nft",
                "add table ip lumvale_paths; "
                "add chain ip lumvale_paths arrival { type filter hook prerouting priority -150; }; "
                "add rule ip lumvale_paths arrival iifname \"" + _direct->name() + "\" ct mark set " + kDirectMark + "; "
                "add rule ip lumvale_paths arrival iifname \"" + _cloud->name() + "\" ct mark set 0; "
                "add chain ip lumvale_paths answer { type route hook output priority -150; }; "
                "add rule ip lumvale_paths answer meta mark set ct mark"});
    _run.device().ip({"rule", "add", "fwmark", kDirectMark, "lookup", kDirectTable});
    _run.device().ip({"route", "add", kTunnelNetwork, "dev", _direct->name(), "table", kDirectTable});
}

bool DevicePeer::directHandshakeSinceAsked() const {
    if (!_networkAsked) return false;
    const std::string text = _direct->get();
    // The nanoseconds matter: if asked at 100.5 s, a handshake at 100.7 s counts, while its whole
    // seconds alone would look too early. Without any handshake both numbers are 0, giving the
    // epoch, which is before any request.
    const std::chrono::system_clock::time_point handshake{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(uapiNumber(text, "last_handshake_time_sec")) +
            std::chrono::nanoseconds(uapiNumber(text, "last_handshake_time_nsec")))};
    return handshake >= *_networkAsked;
}

std::string DevicePeer::endpoint() const {
    return std::string(DataPlaneRun::kDeviceUnderlay) + ":" + std::to_string(kListenPort);
}

std::string DevicePeer::directEndpoint() const {
    return std::string(DataPlaneRun::kDeviceDirect) + ":" + std::to_string(kDirectPort);
}

void DevicePeer::allowClient(const std::string& clientPublicHex, const std::string& clientAddress) {
    for (const auto* engine : {&_cloud, &_direct}) {
        // Replacing the allowed addresses means that a repeated call for the same key moves the
        // client to its new address instead of adding one. Peers with other keys stay.
        if (const int error = (*engine)->set("public_key=" + clientPublicHex +
                                             "\npersistent_keepalive_interval=" + std::to_string(kKeepaliveSeconds) +
                                             "\nreplace_allowed_ips=true\nallowed_ip=" + clientAddress + "\n");
            error != 0) {
            throw std::runtime_error("the device engine refused the client: errno=" + std::to_string(error));
        }
    }
}

void DevicePeer::services(const std::function<void(Services&)>& script) {
    // The script is captured by reference, so this relies on the call finishing before it returns.
    _worker.call([&] { script(*_services); });
}

}  // namespace lumvale::standin
