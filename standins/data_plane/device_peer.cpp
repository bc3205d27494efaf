#include "standins/data_plane/device_peer.h"

#include <QHostAddress>

#include <stdexcept>

namespace lumvale::standin {

DevicePeer::DevicePeer(DataPlaneRun& run)
    : _run(run), _keys(X25519KeyPair::generate()), _worker(run.device().name()) {
    const std::string name = run.interfaceName('d');
    _interface = std::make_unique<WireGuardGoInterface>(run.device().name(), name, run.logFolder() + "/" + name + ".log");
    if (const int error = _interface->set("private_key=" + _keys.privateHex + "\nlisten_port=" +
                                          std::to_string(kListenPort) + "\n");
        error != 0) {
        throw std::runtime_error("the device engine refused its key: errno=" + std::to_string(error));
    }
    run.device().ip({"addr", "add", std::string(kTunnelAddress) + "/24", "dev", name});
    run.device().ip({"link", "set", name, "up"});
    _worker.call([this] {
        _services = std::make_unique<Services>();
        const QHostAddress tunnel(QString::fromLatin1(kTunnelAddress));
        _services->log.listen(tunnel, {});
        _services->agent.listen(tunnel);
        _services->agent.refuse();
        _services->relay.listen(QHostAddress(QString::fromLatin1(DataPlaneRun::kDeviceUnderlay)));
    });
}

DevicePeer::~DevicePeer() {
    _worker.call([this] { _services.reset(); });
    runCommand({"ip", "-n", _run.device().name(), "link", "del", _interface->name()});
}

std::string DevicePeer::endpoint() const {
    return std::string(DataPlaneRun::kDeviceUnderlay) + ":" + std::to_string(kListenPort);
}

void DevicePeer::allowClient(const std::string& clientPublicHex, const std::string& clientAddress) {
    if (const int error = _interface->set("public_key=" + clientPublicHex + "\nreplace_allowed_ips=true\nallowed_ip=" +
                                          clientAddress + "\n");
        error != 0) {
        throw std::runtime_error("the device engine refused the client: errno=" + std::to_string(error));
    }
}

void DevicePeer::services(const std::function<void(Services&)>& script) {
    _worker.call([&] { script(*_services); });
}

}  // namespace lumvale::standin
