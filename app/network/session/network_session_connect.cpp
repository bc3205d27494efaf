// Joining and connecting networks: access codes, QR payloads, saved networks
// and switches, each run as one fenced attempt that ends in the tunnel's start.
#include "app/awg/bypass/android_native_bypass_transport.h"
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/lumvale_code.h"
#include "app/utils/text_util.h"

#include <QString>

#include <utility>

namespace lumvale {

namespace {

using namespace session_support;

// The control plane locked access-code entry: it sends a lock time only then.
bool locksEntry(const VisitCodeInfo& info) { return info.lockTime && *info.lockTime > 0; }

// The control-plane transport failure a transport error carries, if any.
std::optional<ControlPlaneTransportErrorCode> transportFailureCode(const HttpError& error) {
    // Rethrowing an empty exception pointer is undefined behaviour, so an error without a cause
    // has to leave here.
    if (!error.error()) return std::nullopt;
    try {
        // An exception pointer cannot be inspected directly. Throwing it again inside this
        // function lets the handler below recover the typed failure, and nothing escapes.
        std::rethrow_exception(error.error());
    } catch (const ControlPlaneTransportFailure& failure) {
        return failure.errorCode();
    } catch (...) {
        // A foreign exception is no verdict of its own. Without a value, the caller goes on to
        // judge by the status and the reply code.
        return std::nullopt;
    }
}

// Kinds of transport error that say the control plane was not reached or not understood.
bool isUnreachableKind(HttpErrorKind kind) {
    // Decides the meaning of a reply with status 200 that still carries an error. A kind listed
    // here makes it a control-plane problem, while another kind leaves the blame with the access
    // code.
    return kind == HttpErrorKind::badResponse || kind == HttpErrorKind::connectionTimeout ||
           kind == HttpErrorKind::sendTimeout || kind == HttpErrorKind::receiveTimeout ||
           kind == HttpErrorKind::connectionError || kind == HttpErrorKind::replyTooLarge ||
           kind == HttpErrorKind::unknown;
}

// Runs down the membership bookkeeping of an added network on every way out.
class MembershipChange {
public:
    MembershipChange(int& inProgress, int& loadSequence, base::LifetimeWatch alive)
        : _inProgress(inProgress), _loadSequence(loadSequence), _alive(std::move(alive)) {
        // The load sequence moves both here and in the destructor, so a membership load can tell
        // that it overlapped a change. With the sequence at 5, it becomes 6 now and 7 at the end,
        // and a load that noted 5 or 6 no longer matches afterwards. The count goes from 0 to 1
        // and back.
        ++_inProgress;
        ++_loadSequence;
    }
    ~MembershipChange() {
        // Both counters are references into the coordinator. Once it is gone they refer to
        // nothing, and there is no count left to put right.
        if (!_alive) return;
        --_inProgress;
        ++_loadSequence;
    }
    // A copy would run the destructor a second time and lower the count twice for one increment.
    MembershipChange(const MembershipChange&) = delete;
    MembershipChange& operator=(const MembershipChange&) = delete;

private:
    int& _inProgress;
    int& _loadSequence;
    base::LifetimeWatch _alive;
};

// Describes a failure without touching the session. Adding a network uses it because it runs
// beside the current session and has no attempt that could be failed.
NetworkSessionResult failedResult(NetworkFailureReason reason) {
    return NetworkSessionResult{.phase = NetworkSessionPhase::failed, .failureReason = reason};
}

// The result is UTF-8, so the length comparisons made on it count bytes. A character outside ASCII
// that survived normalization would count as more than one.
std::string normalizedAccessCode(const std::string& code) {
    return normalizeLumvaleAccessCode(QString::fromStdString(code)).toStdString();
}

}  // namespace

// ---- Access codes ----

base::Future<NetworkSessionResult> NetworkSessionCoordinator::connectByAccessCode(std::string code) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const NetworkConnectSource source = NetworkConnectSource::accessCode;
    const std::string normalized = normalizedAccessCode(code);
    // The attempt begins before the length is tested. Even a malformed code therefore supersedes
    // the previous attempt, and its failure is reported through the session like the others,
    // without a request being sent.
    const int attemptId = _beginAttempt("access_code_submitted", NetworkSessionPhase::validatingAccessCode, source);
    if (normalized.size() != kAccessCodeLength) co_return _fail(attemptId, NetworkFailureReason::invalidCode, source);

    const base::Future<BaseResponse<VisitCodeInfo>> visiting = _repository.visitByCode(normalized);
    const BaseResponse<VisitCodeInfo> reply = co_await visiting;
    ensureAlive(alive);
    // Another code or connect may have been submitted while the server answered. A late reply must
    // not move the newer attempt.
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);

    if (reply.successed()) {
        // A successful reply may lack the typed record, in which case the body itself is searched.
        // If that finds nothing either, the empty record has no network id and ends as invalidCode
        // below.
        const VisitCodeInfo info = reply.data ? *reply.data : _extractVisitCodeResponse(reply);
        // Comes before the lock and the verification, so a reply that reports several problems is
        // shown as the device limit. A missing value does not count as exceeded.
        if (info.deviceLimitExceeded == true) {
            co_return _fail(attemptId, NetworkFailureReason::deviceLimitExceeded, source,
                            {.networkId = info.networkId, .visitCodeInfo = info});
        }
        if (locksEntry(info)) {
            co_return _fail(attemptId, NetworkFailureReason::serverRateLimited, source,
                            {.networkId = info.networkId, .visitCodeInfo = info});
        }
        // Only an explicit false refuses the code, and a missing verdict passes as long as a
        // network id came along. No verdict with an id connects, false with an id is invalidCode,
        // and true with an empty id is invalidCode too.
        if (info.verifyResult != false && info.networkId && !info.networkId->empty()) {
            const std::string networkId = *info.networkId;
            _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::accessCodeValidated,
                                           .attemptId = attemptId,
                                           .pendingNetworkId = networkId,
                                           .source = source,
                                           .diagnosticReason = "access_code_validated",
                                           .diagnosticDetails = networkDetails(networkId)});
            // The attempt number is handed on so that validation and connection stay one attempt.
            // Without it the connect would begin its own and make this one stale halfway.
            const base::Future<NetworkSessionResult> connecting =
                _connectNetwork(NetworkConnectRequest{source, networkId}, attemptId);
            co_return co_await connecting;
        }
        co_return _fail(attemptId, NetworkFailureReason::invalidCode, source, {.visitCodeInfo = info});
    }

    // The server refuses the code because this device already belongs to a network. That is
    // treated as a wish to connect to the existing membership, not as a failure.
    if (reply.code == kAlreadyJoinedCode) {
        const base::Future<std::optional<NetworkConnectInfoM>> resolving = resolveExistingMembership();
        const std::optional<NetworkConnectInfoM> membership = co_await resolving;
        ensureAlive(alive);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
        // The membership's own id comes first, then the stored active id. If both are empty there
        // is nothing to connect to, and the server's message is passed along with the failure.
        const std::string networkId = membership && membership->networkId ? *membership->networkId
                                                                          : _store.activeNetworkId().value_or("");
        if (networkId.empty()) {
            co_return _fail(attemptId, NetworkFailureReason::missingNetworkId, source, {.message = reply.msg});
        }
        // Goes on as a saved network, because the code itself was not accepted, but still under
        // the attempt that the code began.
        const base::Future<NetworkSessionResult> connecting =
            _connectNetwork(NetworkConnectRequest{NetworkConnectSource::savedNetwork, networkId}, attemptId);
        co_return co_await connecting;
    }
    co_return _fail(attemptId, _accessCodeFailureReason(reply), source, {.message = reply.msg});
}

// Joins a network without connecting to it. No attempt is begun and the session phase stays as it
// is, so a running tunnel is not disturbed. Refusals come back as failed results, and exceptions
// become one too unless the coordinator is gone.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::addNetworkByAccessCode(std::string code) {
    const std::string normalized = normalizedAccessCode(code);
    if (normalized.size() != kAccessCodeLength) co_return failedResult(NetworkFailureReason::invalidCode);
    const base::LifetimeWatch alive = _lifetime.watch();
    // A named local, so it lives until the coroutine ends and its destructor runs on returns and
    // exceptions alike. A code of the wrong length has already left above and is not counted as a
    // change.
    const MembershipChange counted(_membershipChangesInProgress, _membershipLoadSequence, alive);
    std::exception_ptr failure;
    try {
        const base::Future<BaseResponse<VisitCodeInfo>> visiting = _repository.visitByCode(normalized);
        const BaseResponse<VisitCodeInfo> reply = co_await visiting;
        ensureAlive(alive);
        if (!reply.successed()) {
            NetworkSessionResult refused = failedResult(_accessCodeFailureReason(reply));
            refused.message = reply.msg;
            co_return refused;
        }
        const VisitCodeInfo info = reply.data ? *reply.data : _extractVisitCodeResponse(reply);
        // An id of blanks becomes empty here and is then refused below as an invalid code.
        const std::string networkId = text_util::trimmed(info.networkId.value_or(""));
        // Both refusals share one result, with the device limit named first if the reply reports
        // both. The record goes along so that the caller can show its details.
        if (info.deviceLimitExceeded == true || locksEntry(info)) {
            NetworkSessionResult refused = failedResult(info.deviceLimitExceeded == true
                                                            ? NetworkFailureReason::deviceLimitExceeded
                                                            : NetworkFailureReason::serverRateLimited);
            refused.networkId = info.networkId;
            refused.visitCodeInfo = info;
            co_return refused;
        }
        if (info.verifyResult == false || networkId.empty()) {
            NetworkSessionResult refused = failedResult(NetworkFailureReason::invalidCode);
            refused.visitCodeInfo = info;
            co_return refused;
        }

        // Starts as a record holding just the id. That is enough to count the membership when the
        // details are skipped or cannot be loaded.
        NetworkConnectInfoM connectInfo;
        connectInfo.networkId = networkId;
        if (_hasActiveNetwork()) {
            Logan::code("NetworkSessionCoordinator: skip added network config refresh; the active network remains in use",
                        /*isWrite=*/true, kLogTag);
        } else {
            std::exception_ptr detailFailure;
            try {
                const base::Future<BaseResponse<NetworkConnectInfoM>> details =
                    _repository.getCurrentNetworkInfo(networkId);
                const BaseResponse<NetworkConnectInfoM> detail = co_await details;
                if (detail.successed() && detail.data) {
                    connectInfo = *detail.data;
                    // The id that the code was accepted for overrides the one in the details, so
                    // the counted record belongs to the joined network whatever the second reply
                    // says.
                    connectInfo.networkId = networkId;
                }
            } catch (...) {
                // Kept apart from the outer failure. The code was already accepted at this point,
                // so missing details are logged and the join still succeeds.
                detailFailure = std::current_exception();
            }
            // Stands outside the inner try, so the end of the coordinator is not mistaken for
            // failed details. It reaches the outer handler instead.
            ensureAlive(alive);
            if (detailFailure) {
                Logan::error("NetworkSessionCoordinator: added network detail refresh failed: " +
                                 describeWithTrace(detailFailure),
                             kLogTag, /*isWrite=*/true);
            }
        }
        const base::Future<void> counting = _provider.countLocalNetworks(connectInfo);
        co_await counting;
        ensureAlive(alive);
        // The phase is that of the session, which adding a network does not change. An idle phase
        // here is therefore a success, and a refusal is told by the failed phase and its reason.
        co_return NetworkSessionResult{.phase = _state.phase(),
                                       .networkId = networkId,
                                       .connectInfo = connectInfo,
                                       .visitCodeInfo = info};
    } catch (...) {
        failure = std::current_exception();
    }
    // With the coordinator gone there is no result to give, so the caller receives the exception
    // itself.
    if (!alive) std::rethrow_exception(failure);
    Logan::error("NetworkSessionCoordinator: add network by access code failed: " + describeWithTrace(failure), kLogTag,
                 /*isWrite=*/true);
    // Whatever was thrown, be it by the request or by the counting, is reported under this one
    // reason, with the original exception attached.
    NetworkSessionResult failed = failedResult(NetworkFailureReason::controlPlaneUnavailable);
    failed.error = failure;
    co_return failed;
}

// Goes from the most specific evidence to the least: reply codes with a meaning of their own, then
// rate limiting, then a typed transport failure, and last the bare status. An earlier match wins,
// so a rate-limited reply is not examined for transport trouble.
NetworkFailureReason NetworkSessionCoordinator::_accessCodeFailureReason(const ResponseEnvelope& reply) {
    if (reply.code == kInvalidTimestampCode) return NetworkFailureReason::invalidTimestamp;
    if (reply.code == kAlreadyJoinedCode) return NetworkFailureReason::alreadyJoinedOtherNetwork;
    // Without a response the status is 0, which matches neither of the values tested below. Such a
    // reply can end as invalidCode on no path.
    const int status = reply.response ? reply.response->statusCode : 0;
    if (status == 429 || reply.code == kRateLimitedCode) return NetworkFailureReason::serverRateLimited;
    if (reply.error) {
        // Asked before the status, because a typed transport failure says more precisely what went
        // wrong. If the error carries none, the decision falls through to the status test.
        if (const auto code = transportFailureCode(*reply.error)) {
            switch (*code) {
                case ControlPlaneTransportErrorCode::noNetwork:
                    return NetworkFailureReason::deviceOffline;
                case ControlPlaneTransportErrorCode::noPhysicalNetwork:
                case ControlPlaneTransportErrorCode::networkBindFailed:
                    return NetworkFailureReason::vpnRouteUnavailable;
                case ControlPlaneTransportErrorCode::tlsFailed:
                    return NetworkFailureReason::controlPlaneTlsFailure;
                default:
                    return NetworkFailureReason::controlPlaneUnavailable;
            }
        }
    }
    // The code is blamed only if the server evidently answered and was understood. Status 200 with
    // some other refusal code gives invalidCode, whereas status 500, an unreadable envelope or a
    // receive timeout gives controlPlaneUnavailable, so users are not told to retype a correct
    // code.
    if (status == 200 && reply.code != kUnreadableEnvelopeCode && (!reply.error || !isUnreachableKind(reply.error->kind()))) {
        return NetworkFailureReason::invalidCode;
    }
    return NetworkFailureReason::controlPlaneUnavailable;
}

// The typed reply keeps no raw payload: without a record, only the body's own
// "info" map is left to read.
VisitCodeInfo NetworkSessionCoordinator::_extractVisitCodeResponse(const BaseResponse<VisitCodeInfo>& reply) {
    if (!reply.response) return VisitCodeInfo{};
    const base::Json& body = reply.response->data;
    // The shape of the body is tested step by step before it is read, since a reply may be no
    // object, lack the entry or hold another type there. Each of these cases ends in an empty
    // record.
    if (body.is_object() && body.contains("info") && body["info"].is_object()) return VisitCodeInfo::fromJson(body["info"]);
    return VisitCodeInfo{};
}

// Finds the network that this device already belongs to. A stored active id wins over the order of
// the joined list, and the list's first entry serves only when no id is stored. That last choice
// is also saved, so the function can change the store.
base::Future<std::optional<NetworkConnectInfoM>> NetworkSessionCoordinator::resolveExistingMembership() {
    const std::vector<NetworkConnectInfoM> joined = _store.localNetworks();
    const std::optional<std::string> stored = _store.activeNetworkId();
    if (stored && !stored->empty()) {
        for (const NetworkConnectInfoM& network : joined) {
            if (network.networkId == stored) co_return network;
        }
        // The store names an active network that the joined list does not contain. A record with
        // the id alone is still enough for the caller to connect.
        NetworkConnectInfoM onlyId;
        onlyId.networkId = stored;
        co_return onlyId;
    }
    if (joined.empty()) co_return std::nullopt;
    const NetworkConnectInfoM first = joined.front();
    // Saved so that later lookups agree with the choice made here. A first entry without an id is
    // returned unsaved, and the access-code path then ends in missingNetworkId because no active
    // id is stored either.
    if (first.networkId && !first.networkId->empty()) {
        const base::Future<void> saving = _store.saveActiveNetworkId(*first.networkId);
        co_await saving;
    }
    co_return first;
}

// ---- Connecting a network ----

base::Future<NetworkSessionResult> NetworkSessionCoordinator::connectByQr(std::optional<NetworkScanSimpleInfo> payload) {
    // A missing payload is not refused here. It travels on as a request without an id, so it gets
    // an attempt of its own and fails visibly as missingNetworkId.
    return _connectNetwork(
        NetworkConnectRequest{NetworkConnectSource::qrCode, payload ? payload->networkId : std::nullopt});
}

base::Future<NetworkSessionResult> NetworkSessionCoordinator::switchToNetwork(std::string networkId) {
    // The source matters beyond reporting: for a switch, _connectNetwork turns errors into a
    // failed result and tears the tunnel down, and completion waits for the data plane.
    return _connectNetwork(NetworkConnectRequest{NetworkConnectSource::networkSwitch, std::move(networkId)});
}

base::Future<NetworkSessionResult> NetworkSessionCoordinator::connectSavedNetwork(std::string networkId) {
    const bool isActive = activeNetworkId() == networkId;
    // The same test with which _adoptExternalVpn recognizes its own running operation. Joining it
    // avoids a second attempt that would make the adoption stale.
    if (isActive && _externalAdoption.running() && _externalAdoptionAttemptId == _state.attemptId()) {
        return _resultAfterAdoption(networkId, *_externalAdoption.current());
    }
    // A repeated tap for the same network receives the future already held, so both callers see
    // one outcome.
    if (_savedNetworkConnect.running() && _savedNetworkConnectId == networkId) return *_savedNetworkConnect.current();
    // A running disconnect rules this shortcut out, because the tunnel that is up now is about to
    // go down. Phases other than connected and idle fall through to an ordinary connect.
    if (!_disconnectInFlight.running() && isActive && isUpStage(_runtime.state().vpnStage)) {
        // The session already runs this network's tunnel.
        if (_state.phase() == NetworkSessionPhase::connected) {
            return base::Future<NetworkSessionResult>::value(_result(networkId));
        }
        // A tunnel of this network is up that the session does not own: take it over.
        if (_state.phase() == NetworkSessionPhase::idle) return _resultAfterAdoption(networkId, _adoptExternalVpn());
    }
    _clearExternalVpnVerificationRetry();
    // Set before the operation is held, since the joining tests here and in _adoptExternalVpn read
    // the id together with the running flag. Set later, they could match the new operation against
    // the previous network.
    _savedNetworkConnectId = networkId;
    base::Future<NetworkSessionResult> connecting =
        _savedNetworkConnect.hold(_connectNetwork(NetworkConnectRequest{NetworkConnectSource::savedNetwork, networkId}));
    connecting.onComplete([this, alive = _lifetime.watch()](const base::Future<NetworkSessionResult>&) {
        // The held operation let go of it first, unless a newer one is held.
        if (alive && !_savedNetworkConnect.current()) _savedNetworkConnectId.reset();
    });
    return connecting;
}

// Wraps one connect from waiting for a disconnect to cleaning up after a failed switch. A timeout
// becomes a failed result for each source. Another exception is rethrown, except for a switch,
// where it becomes a result too because the cleanup still has to run.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_connectNetwork(NetworkConnectRequest request,
                                                                              std::optional<int> givenAttemptId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Taken before the wait for a disconnect. If the fence has moved by the time the wait ends,
    // the request was overtaken and must not begin an attempt.
    const int fence = _sessionFence;
    if (const auto& disconnecting = _disconnectInFlight.current()) {
        // Its errors are its caller's.
        try {
            co_await *disconnecting;
        } catch (...) {
        }
        ensureAlive(alive);
    }
    // An attempt handed in by the access-code path can also have been superseded during the wait,
    // which the fence alone need not show.
    if (_sessionFence != fence || (givenAttemptId && !_isCurrent(*givenAttemptId))) {
        co_return _staleResult(givenAttemptId.value_or(_state.attemptId()));
    }
    const std::string networkId = request.networkId.value_or("");
    // A missing network id is let through on purpose. The attempt begins first, so that the
    // failure found later can be reported under it.
    const int attemptId =
        givenAttemptId ? *givenAttemptId
                       : _beginAttempt("connect_requested", NetworkSessionPhase::fetchingConfig, request.source,
                                       request.networkId, networkDetails(networkId));

    NetworkSessionResult outcome;
    std::exception_ptr failure;
    try {
        const base::Future<NetworkSessionResult> connecting = _connectNetworkInternal(request, attemptId);
        outcome = co_await connecting;
    } catch (...) {
        // C++ does not allow co_await inside a handler, and the timeout path has to await its
        // cleanup. The exception is therefore stored and dealt with after the block.
        failure = std::current_exception();
    }
    ensureAlive(alive);
    const bool isSwitch = request.source == NetworkConnectSource::networkSwitch;
    // Tested ahead of the general failure so that a timeout is reported as one for a switch as
    // well.
    if (failure && isTimeout(failure)) {
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
        const base::Future<NetworkSessionResult> failing =
            _failThenCleanup(attemptId, NetworkFailureReason::timeout, networkId, "connection deadline",
                             request.source, {.error = failure, .isTimeout = true});
        outcome = co_await failing;
        ensureAlive(alive);
    } else if (failure) {
        if (!isSwitch) std::rethrow_exception(failure);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
        // Turned into a result instead of being rethrown, so that control reaches the switch
        // cleanup below.
        outcome = _fail(attemptId, NetworkFailureReason::awgConnectFailed, request.source,
                        {.error = failure, .networkId = request.networkId});
    }

    // A failed switch leaves no tunnel of the old network behind.
    if (isSwitch && outcome.phase != NetworkSessionPhase::connected && !outcome.stale && _isCurrent(attemptId)) {
        // Intent, pending verification and cached configuration are dropped before the cleanup
        // suspends, so whatever runs during that wait does not find them still set. The cached
        // configuration may already be that of the network whose switch just failed, and a later
        // adoption would otherwise pick it up.
        _setUserIntent(false);
        _clearExternalVpnVerificationRetry();
        _cachedConnectInfo.reset();
        // Held as well as awaited, because a connect begun meanwhile waits for it before starting
        // its own tunnel.
        const base::Future<void> cleanup = _failedSwitchCleanup.hold(_cleanupFailedNetworkSwitch(attemptId));
        co_await cleanup;
        ensureAlive(alive);
        // The user may have started another connect during the cleanup, and this outcome no longer
        // describes the session then.
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    }
    co_return outcome;
}

// Cancels the running operation, disconnects and then clears the connection data, in that order.
// The attempt is tested again after each wait, so a newer connect does not lose its tunnel or
// state to this cleanup. Later connects await it, which is why exceptions are logged here and not
// passed on.
base::Future<void> NetworkSessionCoordinator::_cleanupFailedNetworkSwitch(int attemptId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<void> cancelling = _cancelActiveOperation(attemptId, "failed network switch");
        co_await cancelling;
        // A plain return instead of ensureAlive, so that the end of the coordinator is not turned
        // into an exception for those who wait.
        if (!alive) co_return;
        if (_isCurrent(attemptId)) {
            const base::Future<void> disconnecting = _disconnectWithinBudget("failed network switch");
            co_await disconnecting;
        }
        if (!alive) co_return;
        if (_isCurrent(attemptId)) {
            // Clears what described the tunnel. The phase and the failure reason are not named, so
            // the copy keeps them and the reason for the failed switch stays visible.
            _emit(_state.copyWith({.transportConnected = false,
                                   .networkReady = false,
                                   .p2pConnected = false,
                                   .p2pIpv6 = false,
                                   .clearConnectInfo = true,
                                   .clearRemotePublicIp = true}));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && failure) {
        Logan::error("NetworkSessionCoordinator: failed network switch cleanup failed: " + describeWithTrace(failure),
                     kLogTag, /*isWrite=*/true);
    }
}

base::Future<NetworkSessionResult> NetworkSessionCoordinator::_connectNetworkInternal(NetworkConnectRequest request,
                                                                                      int attemptId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // A connect starts only once the cleanups of the previous one are through; they never fail.
    if (const auto& cleanup = _failedSwitchCleanup.current()) {
        co_await *cleanup;
        ensureAlive(alive);
    }
    if (const auto& cleanup = _permissionCleanup.current()) {
        co_await *cleanup;
        ensureAlive(alive);
    }
    // Both waits above can outlast the attempt, and a stale one must neither fail the session nor
    // open the network scope.
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    if (!request.networkId || request.networkId->empty()) {
        co_return _fail(attemptId, NetworkFailureReason::missingNetworkId, request.source);
    }
    const std::string networkId = *request.networkId;
    // Captures copies because it is run by the scope. The offline test sits inside, so it reflects
    // the moment the connect really starts and ends the attempt before any request is sent.
    const std::function<base::Future<NetworkSessionResult>()> scoped = [this, attemptId, networkId, request] {
        if (!_provider.isConnected()) {
            return base::Future<NetworkSessionResult>::value(
                _fail(attemptId, NetworkFailureReason::offline, request.source, {.networkId = networkId}));
        }
        return _connectNetworkWithAccessMode(attemptId, networkId, request);
    };
    // Everything from the offline test to the start of the tunnel runs inside the scope for this
    // network id. The callable is a local of this coroutine and so outlives the wait below.
    const base::Future<NetworkSessionResult> connecting = _accessModeScope.withNetworkIdAsync(networkId, scoped);
    co_return co_await connecting;
}

// Loads the configuration, checks that it fits the request, announces it and starts the tunnel
// with it. The load can suspend for long, so the attempt is tested again before its reply is used.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_connectNetworkWithAccessMode(
    int attemptId, std::string networkId, NetworkConnectRequest request) {
    const base::LifetimeWatch alive = _lifetime.watch();
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connectRequested,
                                   .attemptId = attemptId,
                                   .phase = NetworkSessionPhase::fetchingConfig,
                                   .pendingNetworkId = networkId,
                                   .source = request.source,
                                   .diagnosticReason = "cloud_connect_requested",
                                   .diagnosticDetails = networkDetails(networkId)});
    const base::Future<BaseResponse<NetworkConnectInfoM>> loading = _loadConnectInfoWithinBudget(attemptId, networkId);
    const BaseResponse<NetworkConnectInfoM> reply = co_await loading;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    // A refused or empty reply goes to _connectFailure as a whole, since its code and error are
    // needed to find the reason.
    if (!reply.successed() || !reply.data) co_return _connectFailure(reply, networkId, request.source, attemptId);

    const NetworkConnectInfoM info = *reply.data;
    // The id is compared as well, because a usable configuration of another network would start
    // the wrong tunnel under this network's name. A record without an id fails this test too.
    if (!_hasUsableConfig(info) || info.networkId != networkId) {
        co_return _fail(attemptId, NetworkFailureReason::cloudConnectFailed, request.source,
                        {.message = reply.msg, .networkId = networkId});
    }
    // Stored only after the checks, so a rejected reply does not replace the configuration that a
    // later adoption might use.
    _cachedConnectInfo = info;
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::cloudConfigLoaded,
                                   .attemptId = attemptId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = info,
                                   .source = request.source,
                                   .diagnosticReason = "cloud_connect_success",
                                   .diagnosticDetails = networkDetails(networkId)});
    // A switch is done only when the new network's data plane answers.
    const CompletionPolicy policy = request.source == NetworkConnectSource::networkSwitch
                                        ? CompletionPolicy::requireDataPlaneReady
                                        : CompletionPolicy::transportReady;
    const base::Future<NetworkSessionResult> starting =
        _startVpnFromConnectInfo(info, attemptId, policy, request.source);
    co_return co_await starting;
}

}  // namespace lumvale
