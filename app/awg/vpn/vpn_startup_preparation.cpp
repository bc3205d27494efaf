/*
 * Gathers the bypass targets, LAN ranges and gRPC port for a tunnel start side by side and returns
 * them as one consistent set. A try notes the network-change counter, starts the lookups, waits
 * until they have all settled and keeps the results only if the counter has not moved. The port
 * future is made once, before the first try, and shared by the later ones.
 */
#include "app/awg/vpn/vpn_startup_preparation.h"

#include "tunnel_plugin/tunnel_runtime_error.h"
#include "base/async/elapsed.h"

#include <chrono>
#include <memory>

namespace lumvale {
namespace {

// A port outside 1 to 65535, such as 0, becomes an error of this future, so it ends the
// preparation like a failed lookup.
base::Future<int> checkedPort(base::Future<int> port) {
    const int value = co_await port;
    if (value < 1 || value > 65535) throw TunnelStateError(kInvalidPreparedGrpcPort);
    co_return value;
}

// Completes once every future has completed, with the error that came first (or none).
base::Future<std::exception_ptr> settleAll(const std::vector<base::Future<void>>& futures) {
    struct Pending {
        base::Completer<std::exception_ptr> done;
        std::size_t remaining;
        std::exception_ptr firstError;
    };
    // The callbacks share ownership of the state because they can outlive this call. The count
    // starts at the full number of futures, so one that is already complete cannot bring it to
    // zero early. An empty list would never complete; collect passes at least two.
    auto pending = std::make_shared<Pending>(Pending{{}, futures.size(), nullptr});
    for (const auto& future : futures) {
        future.onComplete([pending](const base::Future<void>& finished) {
            if (finished.hasError() && !pending->firstError) {
                try {
                    finished.result();
                } catch (...) {
                    pending->firstError = std::current_exception();
                }
            }
            if (--pending->remaining == 0) pending->done.complete(pending->firstError);
        });
    }
    return pending->done.future();
}

// One try's results, filled in as each producer finishes.
struct TryResults {
    std::vector<BypassTarget> targets;
    std::vector<std::string> lans;
    std::int64_t maintenanceMs = 0;
    std::int64_t lanLookupMs = 0;
};

template <class T>
base::Future<void> record(base::Future<T> producer, std::shared_ptr<TryResults> results, T TryResults::*field,
                          std::int64_t TryResults::*finishedAt, base::Clock* clock, base::Clock::MonotonicTime start) {
    // A failure throws here, so neither the field nor its time is written and settleAll sees the
    // error.
    T value = co_await producer;
    (*results).*field = std::move(value);
    (*results).*finishedAt = base::millisecondsSince(*clock, start);
}

base::Future<void> awaitPort(base::Future<int> port) { co_await port; }

}  // namespace

base::Future<VpnStartupPreparation> VpnStartupPreparation::collect(Sources sources, base::Clock& clock) {
    sources.ensureCurrent();
    base::Clock* const clockPointer = &clock;
    const base::Clock::MonotonicTime start = clock.monotonicNow();
    std::optional<base::Future<int>> port;
    if (sources.prepareGrpcPort) port = checkedPort(sources.prepareGrpcPort());

    for (int attempt = 0; attempt < kVpnPreparationTries; ++attempt) {
        // Read before the lookups start, so a change during them shows: 7 here and 8 afterwards
        // discards the try.
        const std::int64_t counter = sources.networkChangeCounter();
        auto results = std::make_shared<TryResults>();
        std::vector<base::Future<void>> producers{
            record(sources.maintenanceTargets(), results, &TryResults::targets, &TryResults::maintenanceMs,
                   clockPointer, start),
            record(sources.lanCidrs(), results, &TryResults::lans, &TryResults::lanLookupMs, clockPointer, start),
        };
        if (port) producers.push_back(awaitPort(*port));
        if (const std::exception_ptr error = co_await settleAll(producers)) std::rethrow_exception(error);

        VpnStartupPreparation preparation{results->targets, results->lans, results->maintenanceMs,
                                          results->lanLookupMs, base::millisecondsSince(*clockPointer, start),
                                          port ? std::optional<int>(port->result()) : std::nullopt};
        // A start that went stale ends here instead of going round again.
        sources.ensureCurrent();
        if (sources.networkChangeCounter() == counter) co_return preparation;
    }
    throw TunnelStateError(kNetworkChangedDuringPreparation);
}

}  // namespace lumvale
