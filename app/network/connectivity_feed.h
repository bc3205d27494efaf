#pragma once
// The platform's connectivity facility as its followers use it: the kinds of
// connection the host has now, and every later list. A host without any
// connection gives {none}; an empty list says nothing. Implementations deliver
// on the UI thread; whether equal lists repeat is theirs to decide, so a
// follower that cares drops them itself.
#include "app/network/network_connectivity.h"
#include "base/async/future.h"
#include "base/async/stream.h"

#include <vector>

namespace lumvale {

class ConnectivityFeed {
public:
    virtual ~ConnectivityFeed() = default;
    virtual base::Future<std::vector<ConnectivityResult>> checkConnectivity() = 0;
    virtual base::Stream<std::vector<ConnectivityResult>> onConnectivityChanged() = 0;
};

}  // namespace lumvale
