#pragma once
// The platform's network-connectivity facility: the kinds of connection the host
// has now. The host registers how to make it; one shared query object is made on
// first use. Without a registered facility there is nothing to ask.
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumvale {

enum class ConnectivityResult { bluetooth, wifi, ethernet, mobile, none, vpn, other };

class NetworkConnectivity {
public:
    using Factory = std::function<std::unique_ptr<NetworkConnectivity>()>;

    virtual ~NetworkConnectivity() = default;
    virtual base::Future<std::vector<ConnectivityResult>> checkConnectivity() = 0;

    // The shared query object, made on first use; null when no facility is registered.
    static NetworkConnectivity* shared();
    // Registers how to make the facility (an empty factory unregisters) and drops
    // the shared object made by the previous one.
    static void registerFactory(Factory factory);
};

}  // namespace lumvale
