#pragma once
// What the tunnel runtime of `ApplicationObjects` uses of the host, for tests
// that build the application's objects: a messenger pair whose platform side
// only takes the stage listen (see NoTunnelStages), no Wi-Fi, this process's
// owner lookup and an interrupt that only the test fires; the physical
// network's record is the host's, as the owner's is.
#include "app/awg/bypass/network_info.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/network/physical_network_status.h"
#include "app/provider/application_owner.h"
#include "base/async/clock.h"
#include "engine/binary_messenger.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/no_tunnel_stages.h"

namespace test {

class TestTunnelHost {
public:
    lumvale::TunnelHost host(base::Clock& clock = base::clock()) {
        return lumvale::TunnelHost{messengers.application(), _networkInfo, _owners, interrupt, clock, physicalNetwork};
    }

    engine::MessengerPair messengers;
    NoTunnelStages stages{messengers.platform()};
    ManualInterrupt interrupt;
    lumvale::PhysicalNetworkStatus physicalNetwork;

private:
    class NoWifi final : public lumvale::NetworkInfo {
    public:
        base::Future<std::optional<std::string>> getWifiIP() override {
            return base::Future<std::optional<std::string>>::value(std::nullopt);
        }
        base::Future<std::optional<std::string>> getWifiSubmask() override {
            return base::Future<std::optional<std::string>>::value(std::nullopt);
        }
    };

    NoWifi _networkInfo;
    const lumvale::LinuxStreamOwnerLookup _owners;
};

}  // namespace test
