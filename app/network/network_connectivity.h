#pragma once
// The platform's network-connectivity facility: the kinds of connection the host
// has now. Where the host has none, there is nothing to ask.
#include "base/async/future.h"
#include "base/async/stream.h"

#include <vector>

namespace lumvale {

enum class ConnectivityResult { bluetooth, wifi, ethernet, mobile, none, vpn, other };

class NetworkConnectivity {
public:
    virtual ~NetworkConnectivity() = default;
    virtual base::Future<std::vector<ConnectivityResult>> checkConnectivity() = 0;
    // The new kinds whenever they change; a list without connection is [none].
    virtual base::Stream<std::vector<ConnectivityResult>> onConnectivityChanged() = 0;
};

}  // namespace lumvale
