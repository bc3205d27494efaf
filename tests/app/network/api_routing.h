#pragma once
// The known API addresses with the maintenance-host cache and the bypass resolver
// over them, built the way the application's owner builds them.
#include "app/awg/bypass/bypass_resolver.h"
#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/network/host_resolver.h"
#include "app/tool/app_global_data.h"

namespace test {

// Knows no name: every lookup fails as an unresolvable one.
class UnknownNames final : public lumvale::HostResolver {
public:
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        base::Completer<std::vector<std::string>> failed;
        failed.completeError(lumvale::HostLookupException("no such host: " + host));
        return failed.future();
    }
};

struct ApiRouting {
    ApiRouting(lumvale::ControlPlaneAddressStore& stored, lumvale::HostResolver& resolver)
        : known(stored), cache(resolver), bypass(known, cache) {}

    lumvale::AppGlobalData known;
    lumvale::MaintenanceHostCache cache;
    lumvale::BypassResolver bypass;
};

}  // namespace test
