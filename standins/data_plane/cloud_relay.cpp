/*
 * Builds and destroys the relay's forwarder and address mapping through a worker named for the
 * relay namespace, while the endpoint text and the byte count are answered on the caller's own
 * thread.
 */
#include "standins/data_plane/cloud_relay.h"

namespace lumvale::standin {

namespace {

QHostAddress address(const char* text) { return QHostAddress(QString::fromLatin1(text)); }

}  // namespace

struct CloudRelay::Services {
    Services(const char* deviceAddress, quint16 port)
        : forwarder(address(DataPlaneRun::kRelayAddress), address(DataPlaneRun::kRelayInside), address(deviceAddress),
                    port) {
        mapping.listen(address(DataPlaneRun::kRelayAddress));
    }

    RelayForwarder forwarder;
    standins::RelayMappingStandin mapping;
};

CloudRelay::CloudRelay(const DataPlaneRun& run, const char* deviceAddress, quint16 port)
    : _port(port), _worker(run.relay().name()) {
    _worker.call([&] { _services = std::make_unique<Services>(deviceAddress, port); });
}

CloudRelay::~CloudRelay() {
    // Members are destroyed on the owner's thread, so the services are released through the worker
    // first; the later destruction of _services then finds null.
    _worker.call([this] { _services.reset(); });
}

std::string CloudRelay::endpoint() const {
    return std::string(DataPlaneRun::kRelayAddress) + ":" + std::to_string(_port);
}

std::int64_t CloudRelay::carriedBytes() const { return _services->forwarder.carriedBytes(); }

}  // namespace lumvale::standin
