// The local copy of the networks the cloud says this client joined, removing
// and renaming saved networks, why the current network went away, and the
// payment page of its plan.
#include "app/network/_dio/lumvale/tolvar_model_factory.h"
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_reducer.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/elapsed.h"

#include <algorithm>
#include <set>
#include <utility>

namespace lumvale {

namespace {

using namespace session_support;

bool isOneOf(NetworkSessionPhase phase, std::initializer_list<NetworkSessionPhase> phases) {
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

// The reply's entries with a trimmed id each, the first of each id kept.
std::vector<NetworkConnectInfoM> withUsableIds(const std::vector<NetworkConnectInfoM>& reply) {
    std::vector<NetworkConnectInfoM> networks;
    std::set<std::string> taken;
    for (const NetworkConnectInfoM& entry : reply) {
        // Ids are compared after trimming, so " n1" and "n1" are the same network and the second
        // entry is dropped. A missing id turns into "" and is skipped.
        const std::string id = text_util::trimmed(entry.networkId.value_or(""));
        if (id.empty() || !taken.insert(id).second) continue;
        NetworkConnectInfoM copy = entry;
        copy.networkId = id;
        networks.push_back(std::move(copy));
    }
    return networks;
}

// The cloud's disconnect-reason code; an absent or unreadable one counts as a removal.
std::int64_t networkStatusOf(const base::Json& info) {
    // 5 matches none of the values refreshDisconnectReason tests for (1 to 4), so it falls through
    // to the removal at the end of that method, as does any other unlisted number.
    constexpr std::int64_t kAbsent = 5;
    const auto found = info.find("networkStatus");
    if (found == info.end() || !found->is_number()) return kAbsent;
    return found->get<std::int64_t>();
}

}  // namespace

// ---- Joined memberships ----

bool NetworkSessionCoordinator::_membershipChangeInProgress() const {
    using Phase = NetworkSessionPhase;
    // Either sign is enough: a running change in the counter, or a phase on the way into or out of
    // a network. Settled phases such as connected, idle and failed are not in the list, so a load
    // may replace the local networks in them.
    return _membershipChangesInProgress >= 1 ||
           isOneOf(_state.phase(), {Phase::validatingAccessCode, Phase::joiningNetwork, Phase::fetchingConfig,
                                    Phase::disconnectingPrevious, Phase::startingAwg, Phase::disconnecting});
}

base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> NetworkSessionCoordinator::loadJoinedMemberships(
    std::optional<HttpCancelToken> cancelToken) {
    // The coordinator may go away during any co_await. The watch is therefore taken before the
    // first one, and ensureAlive runs after each wait before a member is touched again.
    const base::LifetimeWatch alive = _lifetime.watch();
    // Each call takes the next number. If load 4 is still waiting when load 5 starts, load 4 finds
    // 5 in the member and its reply is not applied, even when it arrives last.
    const int sequence = ++_membershipLoadSequence;
    const int attemptId = _state.attemptId();
    const std::optional<std::string> activeBefore = activeNetworkId();
    // Remembered because a change that was running when the request left may be over when the
    // reply comes. The later check alone would then see nothing, although the reply may describe
    // the time before the change.
    const bool busyBefore = _membershipChangeInProgress();

    const base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loading =
        _repository.getJoinedNetworks(cancelToken);
    BaseResponse<std::vector<NetworkConnectInfoM>> reply = co_await loading;
    ensureAlive(alive);
    if (!reply.successed() || !reply.data) co_return reply;

    // Only the newest load, begun and ended with no change of the session or
    // of the memberships in between, may replace the local list.
    const auto isCurrent = [&] {
        // The lambda reads the members anew at each call, and it is called twice: when the reply
        // is in and again after the save.
        return !(cancelToken && cancelToken->isCancelled()) && _membershipLoadSequence == sequence &&
               _isCurrent(attemptId) && activeNetworkId() == activeBefore && !busyBefore &&
               !_membershipChangeInProgress();
    };
    // Two entries with blank ids give an empty networks but a non-empty reply, which is not
    // usable. A reply with no entries at all is usable and does empty the list.
    const std::vector<NetworkConnectInfoM> networks = withUsableIds(*reply.data);
    // A reply without one usable id never wipes the local list.
    const bool usable = reply.data->empty() || !networks.empty();
    if (isCurrent() && usable) {
        // Stored before it is shown, so that a restart finds what the screens show.
        const base::Future<void> saving = _store.saveLocalNetworks(networks);
        co_await saving;
        ensureAlive(alive);
        // The save suspends, so another load, a join or a disconnect may have begun meanwhile. In
        // that case the provider is left alone.
        if (isCurrent()) {
            _provider.applyJoinedMemberships(activeNetworkId(), networks);
            // The network the client was on is no longer joined.
            const std::string left = activeBefore.value_or("");
            // Only an empty reply clears the current network. A reply that lists other networks
            // but not this one goes no further than applyJoinedMemberships.
            if (reply.data->empty() && !left.empty()) {
                const base::Future<bool> clearing = clearCurrentNetworkLocalOnly(left);
                co_await clearing;
                ensureAlive(alive);
            }
        }
    }
    // Callers get the provider's list, not the cloud's raw one. This holds for a discarded reply
    // too, so they see whatever the newer work left there.
    reply.data = _provider.localNetworks();
    co_return reply;
}

base::Future<bool> NetworkSessionCoordinator::refreshJoinedMemberships(bool force) {
    // A running refresh is shared even when force is set; force only skips the reuse of a finished
    // result.
    if (_membershipRefreshInFlight.running()) return *_membershipRefreshInFlight.current();
    if (!force && _lastMembershipRefreshAt &&
        base::millisecondsSince(_clock, *_lastMembershipRefreshAt) < kMembershipRefreshReuse.count()) {
        // No result is stored until a refresh has ended without an error, and false stands in for
        // it until then.
        return base::Future<bool>::value(_lastMembershipRefreshResult.value_or(false));
    }
    // Taken at the start, so the reuse time counts from when the refresh began and not from when
    // it ended.
    _lastMembershipRefreshAt = _clock.monotonicNow();
    base::Future<bool> refresh = _membershipRefreshInFlight.hold(_refreshJoinedMembershipsCore());
    refresh.onComplete([this, alive = _lifetime.watch()](const base::Future<bool>& done) {
        // The callback can outlive the coordinator, so alive is tested before any member is used.
        // A refresh that ended in an error keeps the earlier result.
        if (alive && !done.hasError()) _lastMembershipRefreshResult = done.result();
    });
    return refresh;
}

base::Future<bool> NetworkSessionCoordinator::_refreshJoinedMembershipsCore() {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr error;
    try {
        const base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loading = loadJoinedMemberships();
        const BaseResponse<std::vector<NetworkConnectInfoM>> reply = co_await loading;
        // True means the cloud answered with data. It does not say the local list was replaced,
        // since an outdated reply also counts as success.
        co_return reply.successed() && reply.data.has_value();
    } catch (...) {
        error = std::current_exception();
    }
    // The exception may have come out of a wait, so the watch is checked once more before the
    // failure is logged and turned into false.
    ensureAlive(alive);
    Logan::error("NetworkSessionCoordinator: joined memberships refresh failed: " + describeWithTrace(error), kLogTag,
                 /*isWrite=*/true);
    co_return false;
}

// ---- Saved networks ----

bool NetworkSessionCoordinator::canRemoveSavedNetwork(const std::string& networkId) const {
    using Phase = NetworkSessionPhase;
    const std::string id = text_util::trimmed(networkId);
    if (id.empty()) return false;
    const bool terminal =
        isOneOf(_state.phase(), {Phase::idle, Phase::failed, Phase::removed, Phase::stopped, Phase::suspended});
    // A pending network is protected only while its attempt runs. A failed attempt can leave its
    // pending id in the state, and that network may be removed.
    if (!terminal && _state.pendingNetworkId() == id) return false;
    if (activeNetworkId() != id) return true;
    // The active network goes only with its tunnel down.
    return terminal && !_state.transportConnected() && !_isVpnTransportUp();
}

base::Future<bool> NetworkSessionCoordinator::removeSavedNetwork(std::string networkId) {
    const std::string id = text_util::trimmed(networkId);
    if (!canRemoveSavedNetwork(id)) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    // The active network takes its own path through clearCurrentNetwork, and none of the steps
    // below run for it.
    if (activeNetworkId() == id) {
        const base::Future<bool> clearing = clearCurrentNetwork(id);
        co_return co_await clearing;
    }
    const base::Future<SdwanService::Response> removing = _repository.removeNetwork(id);
    const SdwanService::Response reply = co_await removing;
    // Any other refusal returns before the local data is touched, so the network stays in the
    // saved list and the removal can be tried again.
    ensureAlive(alive);
    // A network the cloud no longer knows is left all the same.
    if (!reply.successed() && reply.code != kMembershipUnknownCode) co_return false;
    const base::Future<void> dropping = _dropFromStoredNetworks(id);
    co_await dropping;
    ensureAlive(alive);
    const base::Future<void> clearing = _store.clearNetworkScopedData(id);
    co_await clearing;
    ensureAlive(alive);
    const base::Future<void> forgetting = _provider.removeLocalNetworkById(id);
    co_await forgetting;
    co_return true;
}

base::Future<bool> NetworkSessionCoordinator::renameSavedNetwork(std::string networkId, std::string name) {
    const std::string id = text_util::trimmed(networkId);
    const std::string newName = text_util::trimmed(name);
    // A blank id or name is refused before the cloud is asked. " Home " is sent and stored as
    // "Home".
    if (id.empty() || newName.empty()) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<SdwanService::Response> renaming = _repository.renameNetwork(id, newName);
    const SdwanService::Response reply = co_await renaming;
    ensureAlive(alive);
    if (!reply.successed()) co_return false;
    // Whether the network is active is asked after the cloud's reply, so a switch made during the
    // wait is taken into account.
    const base::Future<bool> applying = _provider.renameLocalNetworkById(id, newName, activeNetworkId() == id);
    const bool renamed = co_await applying;
    ensureAlive(alive);
    if (renamed) {
        // The list to store is read back from the provider, so this has to follow the rename
        // there. If the provider renamed nothing, nothing is saved and the result is false.
        const base::Future<void> saving = _store.saveLocalNetworks(_provider.localNetworks());
        co_await saving;
    }
    co_return renamed;
}

// ---- Disconnect reason and payment page ----

base::Future<std::optional<NetworkFailureReason>> NetworkSessionCoordinator::refreshDisconnectReason() {
    // An empty pending id counts as none. The lambda runs before the request and again after it,
    // to see whether the session still concerns the same network.
    const auto pendingElseActive = [this] {
        const std::optional<std::string>& pending = _state.pendingNetworkId();
        return pending && !pending->empty() ? *pending : activeNetworkId().value_or("");
    };
    const std::string networkId = pendingElseActive();
    if (networkId.empty()) co_return std::nullopt;
    const base::LifetimeWatch alive = _lifetime.watch();
    const int attemptId = _state.attemptId();
    const int sequence = ++_disconnectReasonSequence;
    const bool upBefore = _isVpnTransportUp();

    const base::Future<BaseResponse<NetworkConnectInfoM>> asking = _repository.getDisconnectInfo(networkId);
    const BaseResponse<NetworkConnectInfoM> reply = co_await asking;
    ensureAlive(alive);
    // Only the newest query of the attempt that asked changes the session.
    const NetworkSessionPhase phase = _state.phase();
    // In idle the reply counts only if the tunnel is up, and while disconnecting it never does. If
    // the tunnel was up at the start it must still be up; if it was down, its present state does
    // not matter here.
    const bool applies = _isCurrent(attemptId) && _disconnectReasonSequence == sequence &&
                         (phase != NetworkSessionPhase::idle || _isVpnTransportUp()) &&
                         phase != NetworkSessionPhase::disconnecting && pendingElseActive() == networkId &&
                         (!upBefore || _isVpnTransportUp());
    if (!applies) co_return std::nullopt;

    // Emits the removal and returns its reason, so that each branch below can end in one
    // co_return.
    const auto removed = [&](base::Json details) {
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::cloudRemoved,
                                       .attemptId = attemptId,
                                       .diagnosticReason = "disconnect_reason_removed",
                                       .diagnosticDetails = std::move(details)});
        return NetworkFailureReason::removedOrStopped;
    };
    if (!reply.successed()) {
        const auto& codes = kRemovedOrStoppedCodes;
        // Only the listed codes say something about the network. Any other failed request leaves
        // the session as it is and gives no reason.
        if (std::find(codes.begin(), codes.end(), reply.code) == codes.end()) co_return std::nullopt;
        co_return removed({{"code", reply.code}});
    }
    const std::optional<base::Json> info = _extractInfoMap(reply);
    if (!info) co_return removed(base::Json::object());
    const std::int64_t status = networkStatusOf(*info);
    if (status == 1) {
        // A removal already recorded stands: status 1 reports it again and does not bring the
        // session back to connected.
        if (_state.failureReason() == NetworkFailureReason::removedOrStopped) {
            co_return NetworkFailureReason::removedOrStopped;
        }
        // The network is fine: a tunnel that is still up carries the session again.
        if (_isVpnTransportUp()) {
            // Set directly on the state and not through an event, so the diagnostics get no record
            // and a pending id is left in place.
            _emit(_state.copyWith(
                {.phase = NetworkSessionPhase::connected, .transportConnected = true, .clearFailure = true}));
        }
        co_return std::nullopt;
    }
    if (status == 2) {
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::cloudStopped,
                                       .attemptId = attemptId,
                                       .failureReason = NetworkFailureReason::serverStopped,
                                       .diagnosticReason = "disconnect_reason_stopped"});
        co_return NetworkFailureReason::serverStopped;
    }
    if (status == 3 || status == 4) {
        // The plan ran out of data: the session is suspended rather than failed.
        const NetworkSessionState failed = NetworkSessionReducer::reduce(
            NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                .attemptId = attemptId,
                                .failureReason = NetworkFailureReason::outOfData,
                                .diagnosticReason = "disconnect_reason_out_of_data"},
            _state);
        // The reducer lowers the flags, sets the reason and adds the record; only the phase is
        // then replaced. The diagnostic record therefore says failed while the session shows
        // suspended.
        _emit(failed.copyWith({.phase = NetworkSessionPhase::suspended}));
        co_return NetworkFailureReason::outOfData;
    }
    co_return removed(base::Json::object());
}

base::Future<std::optional<std::string>> NetworkSessionCoordinator::getPayUrl() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // With no active network the request is still made, with an empty id.
    const base::Future<BaseResponse<NetworkConnectInfoM>> asking =
        _repository.getPayUrl(activeNetworkId().value_or(""));
    const BaseResponse<NetworkConnectInfoM> reply = co_await asking;
    ensureAlive(alive);
    if (!reply.successed()) co_return std::nullopt;
    const std::optional<base::Json> info = _extractInfoMap(reply);
    if (!info) co_return std::nullopt;
    const auto found = info->find("payUrl");
    if (found == info->end() || found->is_null()) co_return std::nullopt;
    // A missing or null "payUrl" is an ordinary "no page" and gives nullopt. A value of another
    // type, such as a number, means a malformed reply and throws.
    if (!found->is_string()) throw TolvarFormatError("The payment page's \"payUrl\" is not text.");
    // Which schemes may be opened is for the screen that opens it.
    co_return found->get<std::string>();
}

}  // namespace lumvale
