/*
 * Holds the registered factory and the object it made in one static, created on first use.
 */
#include "app/network/network_connectivity.h"

namespace lumvale {

namespace {

struct Registry {
    NetworkConnectivity::Factory factory;
    std::unique_ptr<NetworkConnectivity> shared;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

NetworkConnectivity* NetworkConnectivity::shared() {
    Registry& r = registry();
    // A factory that returned null is asked again on the next call.
    if (!r.shared && r.factory) r.shared = r.factory();
    return r.shared.get();
}

void NetworkConnectivity::registerFactory(Factory factory) {
    Registry& r = registry();
    // Destroys the object, so pointers taken from shared() earlier must not be used any more.
    r.shared.reset();
    r.factory = std::move(factory);
}

}  // namespace lumvale
