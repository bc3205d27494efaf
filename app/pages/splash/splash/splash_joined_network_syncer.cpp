/*
 * Brings the stored joined networks in line with the server's list in the time the deadline
 * leaves. syncUntil fetches the list, clears the membership when it is empty, and otherwise merges
 * it and hands the result to _saveMerged, which picks the active network and writes both.
 * Exceptions from these steps meet in syncUntil's outer catch, which cancels the token, reports
 * the error and gives fallback. An unsuccessful reply gives fallback without a report.
 */
#include "app/pages/splash/splash/splash_joined_network_syncer.h"

#include "app/pages/splash/splash/splash_startup_coordinator.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <map>
#include <set>

namespace lumvale {

namespace {

bool isTimeout(const std::optional<HttpError>& error) {
    if (!error) return false;
    const HttpErrorKind kind = error->kind();
    return kind == HttpErrorKind::connectionTimeout || kind == HttpErrorKind::sendTimeout ||
           kind == HttpErrorKind::receiveTimeout;
}

// Keeps the first reason: after a timeout, syncUntil's outer catch calls this again with kFailed,
// which is then ignored.
void cancelOnce(HttpCancelToken& token, const char* reason) {
    if (!token.isCancelled()) token.cancel(reason);
}

// The value trimmed, or none when that is empty.
std::optional<std::string> nonBlank(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string text = text_util::trimmed(*value);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

SplashJoinedNetworkSyncer::SplashJoinedNetworkSyncer(NetworkStore& store, FetchJoinedNetworks fetch, base::Clock& clock,
                                                     OnError onError)
    : _networks(store), _fetch(std::move(fetch)), _clock(clock), _onError(std::move(onError)) {}

std::vector<NetworkConnectInfoM> SplashJoinedNetworkSyncer::mergeJoinedNetworks(
    const std::vector<NetworkConnectInfoM>& server, const std::vector<NetworkConnectInfoM>& stored) {
    std::map<std::string, const NetworkConnectInfoM*> storedById;
    for (const NetworkConnectInfoM& network : stored) {
        // The map points into `stored`, so it is good only during this call. When two stored
        // entries share a trimmed id, the later one wins.
        if (std::optional<std::string> id = nonBlank(network.networkId)) storedById[*id] = &network;
    }
    std::vector<NetworkConnectInfoM> merged;
    std::set<std::string> taken;
    for (const NetworkConnectInfoM& remote : server) {
        const std::optional<std::string> id = nonBlank(remote.networkId);
        // insert reports false for an id already taken, so the server's first entry for an id is
        // the one kept.
        if (!id || !taken.insert(*id).second) continue;
        const auto local = storedById.find(*id);
        // Starting from the stored copy keeps the fields the server leaves out: stored name "Home"
        // with a blank server name stays "Home". A network not stored yet starts from the server's
        // entry.
        NetworkConnectInfoM network = local != storedById.end() ? local->second->deepCopy() : remote.deepCopy();
        // The trimmed id is written back because _saveMerged compares it exactly with a trimmed
        // active id.
        network.networkId = *id;
        if (std::optional<std::string> model = nonBlank(remote.model)) network.model = std::move(model);
        if (std::optional<std::string> name = nonBlank(remote.networkName)) network.networkName = std::move(name);
        if (remote.enableStatus) network.enableStatus = remote.enableStatus;
        if (remote.joinTime) network.joinTime = remote.joinTime;
        merged.push_back(std::move(network));
    }
    return merged;
}

base::Future<SplashJoinedNetworkSyncResult> SplashJoinedNetworkSyncer::syncUntil(base::Clock::MonotonicTime deadline,
                                                                               HttpCancelToken cancelToken) {
    try {
        const std::optional<SplashTimeLeft> left = splashTimeLeft(deadline, _clock.monotonicNow());
        if (!left) co_return SplashJoinedNetworkSyncResult::fallback;

        BaseResponse<std::vector<NetworkConnectInfoM>> reply;
        try {
            const auto pending = base::timeout(_fetch(cancelToken, left->requestTimeoutMs), left->wait, _clock);
            reply = co_await pending;
        } catch (const base::TimeoutException&) {
            // The timeout ends only the wait, so the request itself is told to stop through its
            // token.
            cancelOnce(cancelToken, kTimedOut);
            // Thrown again with this sync's own message, which the outer catch passes to the error
            // callback.
            throw base::TimeoutException(left->wait, kTimedOut);
        }
        if (!reply.successed() || !reply.data) {
            if (isTimeout(reply.error)) cancelOnce(cancelToken, kTimedOut);
            co_return SplashJoinedNetworkSyncResult::fallback;
        }
        // An empty list in a successful reply is a definite answer, unlike missing data above, so
        // the stored membership goes.
        if (reply.data->empty()) {
            const base::Future<void> cleared = _networks.clearMembership();
            co_await cleared;
            co_return SplashJoinedNetworkSyncResult::empty;
        }
        std::vector<NetworkConnectInfoM> merged = mergeJoinedNetworks(*reply.data, _networks.localNetworks());
        // The server listed networks but none had a usable id; the stored list is kept rather than
        // overwritten with nothing.
        if (merged.empty()) co_return SplashJoinedNetworkSyncResult::fallback;
        const base::Future<SplashJoinedNetworkSyncResult> saved = _saveMerged(std::move(merged));
        co_return co_await saved;
    } catch (...) {
        cancelOnce(cancelToken, kFailed);
        if (_onError) _onError(std::current_exception());
        co_return SplashJoinedNetworkSyncResult::fallback;
    }
}

base::Future<SplashJoinedNetworkSyncResult> SplashJoinedNetworkSyncer::_saveMerged(
    std::vector<NetworkConnectInfoM> merged) {
    std::optional<std::string> active = nonBlank(_networks.networkId());
    // Gives a pointer into `merged`, or null when the id is not there. The cast gives both returns
    // the same type, which the lambda's deduced return type needs.
    const auto listed = [&](const std::string& id) {
        for (const NetworkConnectInfoM& network : merged) {
            if (network.networkId == id) return &network;
        }
        return static_cast<const NetworkConnectInfoM*>(nullptr);
    };
    // The active network stays if the server still lists it, else the server's first takes over:
    // active "b" with merged "a", "c" gives "a". `merged` must not be empty, which syncUntil
    // checks before calling.
    if (!active || !listed(*active)) active = merged.front().networkId;
    const std::optional<std::string> name = listed(*active)->networkName;

    // Taken before the first write, as it is what a failed save puts back.
    const std::vector<NetworkConnectInfoM> previous = _networks.localNetworks();
    std::exception_ptr failure;
    try {
        const base::Future<void> list = _networks.saveLocalNetworks(merged);
        co_await list;
        const base::Future<void> identity = _networks.saveActiveNetworkIdentity(active, name);
        co_await identity;
        co_return SplashJoinedNetworkSyncResult::synced;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the error is kept here and the list
        // is restored after the block.
        failure = std::current_exception();
    }
    try {
        const base::Future<void> restored = _networks.saveLocalNetworks(previous);
        co_await restored;
    } catch (...) {
        // The write's own failure is what the caller hears about.
    }
    // Ends in syncUntil's outer catch, which reports it and gives fallback.
    std::rethrow_exception(failure);
}

}  // namespace lumvale
