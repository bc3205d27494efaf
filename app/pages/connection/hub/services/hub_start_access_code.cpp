// The hub controller's access-code flow: the submission with its online check and
// result fence, the failure table's effects, codes handed in from outside, the
// add-network flow, and leaving or resuming the network the device is already in.
#include "app/network/session/network_session_reducer.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/lumvale_code.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace lumvale {

namespace {

using namespace hub_support;

// A network access code after normalising.
constexpr qsizetype kAccessCodeLength = 8;

// The result's own message is shown unless the chat status already tells the cause.
bool showsMessageToast(const NetworkSessionResult& result) {
    if (!result.message || result.message->empty()) return false;
    // The chat status tells these, and an existing membership gets its own dialog.
    if (result.failureReason && (networkFailureHasScreenText(*result.failureReason) ||
                                 *result.failureReason == NetworkFailureReason::alreadyJoinedOtherNetwork)) {
        return false;
    }
    return !looksLikeVpnPermissionFailureMessage(result.message);
}

}  // namespace

// Runs one submission from the guards through the online check and the request to applying the
// result. A code that is not 8 characters after normalising, or one that comes while another
// submission runs, is dropped without a change of state. Once the mark is set, failures are
// collected and handled in one place at the end, so that the marks are cleared there.
base::Future<void> HubStartController::chatCode(QString code) {
    if (_isNetworkOperationRunning) co_return;
    if (syncAccessCodeLock()) co_return;
    const QString normalized = normalizeLumvaleAccessCode(code);
    if (normalized.size() != kAccessCodeLength || _isSubmittingAccessCode) co_return;
    if (!_uiState.canSubmit()) co_return;
    _isSubmittingAccessCode = true;

    // The controller may be destroyed during any co_await below. After each one this watch has to
    // be tested before a member is touched, which is why it stands before _isClosed in the
    // conditions.
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<bool> checking = _isOnlineForAccessCodeSubmit();
        const bool online = co_await checking;
        if (alive && !_isClosed && !online) {
            Logan::code("StartLogic: access-code blocked after soft connectivity confirm", false, kTag);
            setUiState({.pageStatus = _accessCodeFailurePage(),
                        .chatStatus = ChatCodeStatus::networkError,
                        .vpnStatus = _accessCodeFailureVpnStatus(VpnConnectStatus::disconnected)});
        } else if (alive && !_isClosed) {
            setUiState({.chatStatus = ChatCodeStatus::verifying});
            Logan::code("StartLogic: begin access-code connection", false, kTag);
            // Copied before the wait, because cancelAddNetwork can clear the member while the
            // request runs and the result must be applied as the kind of request it was.
            const bool adding = _isAddingNetwork;
            // Adding connects nothing: the running connection's ring stays as it is.
            _connectRingPending = !adding;
            const base::Future<NetworkSessionResult> submitting =
                adding ? _network.addNetworkByAccessCode(normalized.toStdString())
                       : _network.connectByAccessCode(normalized.toStdString());
            const NetworkSessionResult result = co_await submitting;
            if (alive && !_isClosed) {
                const base::Future<void> applied = _applyAccessCodeResult(result, adding);
                co_await applied;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The marks below are members too, so nothing may be reset once the controller is gone.
    if (!alive) co_return;
    if (failure) {
        Logan::error("StartLogic: access-code flow failed: " + describeWithStack(failure), kTag);
        if (!_isClosed) setUiState({.pageStatus = _accessCodeFailurePage(), .chatStatus = ChatCodeStatus::failed});
    }
    // Reached after success, refusal and exception alike. If _isSubmittingAccessCode stayed set,
    // the guard at the top would drop each later code.
    _connectRingPending = false;
    _isSubmittingAccessCode = false;
}

// Asks up to twice: an online answer counts at once, an offline one only when a second check after
// the recheck delay confirms it. A short drop in connectivity therefore does not refuse the code.
// If the controller goes away in between, the answer is false.
base::Future<bool> HubStartController::_isOnlineForAccessCodeSubmit() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> first = _isDeviceOnlineNow();
    const bool online = co_await first;
    if (online) co_return true;
    if (!alive) co_return false;
    const base::Future<void> waited = base::delay(kAccessCodeOnlineRecheckDelay, _services.clock);
    co_await waited;
    if (!alive) co_return false;
    const base::Future<bool> second = _isDeviceOnlineNow();
    co_return co_await second;
}

// Sorts a result into overtaken, added, connected or failed, in that order. The overtaken test
// comes first so that a late answer cannot change the page or the remembered attempt id.
base::Future<void> HubStartController::_applyAccessCodeResult(NetworkSessionResult result, bool adding) {
    // With 7 as the last applied attempt, a result of attempt 5 is older, while another of attempt
    // 7 is not. Without an id on either side the comparison is skipped and only the stale flag
    // counts.
    const bool older = result.attemptId && _lastAccessCodeAttemptId && *result.attemptId < *_lastAccessCodeAttemptId;
    if (result.stale || older) {
        // The outcome belongs to an overtaken attempt; only this submission's own mark goes.
        if (chatStatus() == ChatCodeStatus::verifying) setUiState({.chatStatus = ChatCodeStatus::normal});
        co_return;
    }
    _lastAccessCodeAttemptId = result.attemptId;

    // Adding leaves the running connection alone, so no vpnStatus is passed here and the add
    // flow's saved state is simply dropped.
    if (adding && !result.failureReason) {
        _policy.recordSuccess();
        setTypedAccessCode(QString());
        setFocusedCodeCell(0);
        setAddingNetwork(false);
        keepConnectedPage = false;
        _vpnStatusBeforeAdd.reset();
        setUiState({.pageStatus = PageStatus::connected, .chatStatus = ChatCodeStatus::normal});
        _services.toasts.showSuccess(_services.texts.translate("connection_networkAdded"));
        co_return;
    }
    if (result.phase == NetworkSessionPhase::connected) {
        _policy.recordSuccess();
        setTypedAccessCode(QString());
        setUiState({.pageStatus = PageStatus::connected,
                    .chatStatus = ChatCodeStatus::normal,
                    .vpnStatus = VpnConnectStatus::connecting});
        startConnectedStaTimer();
        _refreshBusinessStatusAfterConnect();
        const base::Future<void> settled = _notifyConnectionSuccessAfterRingSettles();
        // Awaited, so that chatCode keeps its submission and ring marks set until the ring has
        // settled.
        co_await settled;
        co_return;
    }
    if (showsMessageToast(result)) _services.toasts.showFailure(*result.message);
    _handleConnectFailure(result);
}

// An add begun over the connected page fails back onto that page; otherwise the user returns to
// the code entry.
PageStatus HubStartController::_accessCodeFailurePage() const {
    return keepConnectedPage ? PageStatus::connected : PageStatus::inputCode;
}

// Keeps a failed add from showing a live connection as down: with keepConnectedPage the status
// saved by beginAddNetwork wins, or the current one if none was saved. The fallback is used only
// on the code entry page.
VpnConnectStatus HubStartController::_accessCodeFailureVpnStatus(VpnConnectStatus fallback) const {
    if (!keepConnectedPage) return fallback;
    return _vpnStatusBeforeAdd.value_or(vpnStatus());
}

// Looks up the rule for the failure and carries out its effect. The page and the status are worked
// out once before the switch, as they depend on the add flow and not on the effect; retryNetwork
// alone overrides the page.
void HubStartController::_handleConnectFailure(const NetworkSessionResult& result) {
    const AccessCodeFailureRule rule = AccessCodeFailurePolicy::failureRuleFor(result);
    const PageStatus page = _accessCodeFailurePage();
    const VpnConnectStatus status = _accessCodeFailureVpnStatus(VpnConnectStatus::disconnected);
    switch (rule.effect) {
        case AccessCodeFailureEffect::none:
            setUiState({.pageStatus = page, .chatStatus = rule.chatStatus, .vpnStatus = status});
            break;
        case AccessCodeFailureEffect::serverLock: {
            // The rule may choose serverLock only for a result that carries visitCodeInfo with a
            // lockTime, as both are read here without a test.
            const std::int64_t seconds = *result.visitCodeInfo->lockTime;
            // Brings the 64-bit seconds into int range: -5 becomes 0 and 3000000000 becomes
            // 2147483647.
            _policy.recordServerLock(static_cast<int>(std::clamp<std::int64_t>(seconds, 0, INT_MAX)));
            setUiState({.pageStatus = page, .chatStatus = rule.chatStatus, .vpnStatus = status});
            startCountdown();
            break;
        }
        case AccessCodeFailureEffect::existingNetwork:
            // Kept for leaveExistingNetwork and resumeExistingNetwork. It may be empty; they test
            // for that and show a message instead.
            _existingNetworkId = result.networkId;
            setUiState({.pageStatus = page, .chatStatus = rule.chatStatus, .vpnStatus = status});
            break;
        case AccessCodeFailureEffect::refusedCode: {
            // Only the chat status of this state is used; the page and the VPN status still follow
            // the add-network rule above.
            const StartConnectionUiState refused = AccessCodeFailurePolicy::toUiState(*result.failureReason, _uiState);
            setUiState({.pageStatus = page, .chatStatus = refused.chatStatus(), .vpnStatus = status});
            if (chatStatus() == ChatCodeStatus::rateLimited) startCountdown();
            break;
        }
        case AccessCodeFailureEffect::retryNetwork:
            // A result that names no network leaves the earlier retry id in place.
            if (nonEmpty(result.networkId)) _retryNetworkId = result.networkId;
            setUiState({.pageStatus = PageStatus::connected, .chatStatus = rule.chatStatus, .vpnStatus = status});
            break;
    }
}

// ---- Codes from outside ----

bool HubStartController::queueIncomingAccessCode(const QString& code) {
    if (_isNetworkOperationRunning) return false;
    if (syncAccessCodeLock()) return false;
    const QString normalized = normalizeLumvaleAccessCode(code);
    if (normalized.size() != kAccessCodeLength) return false;
    setUiState({.pageStatus = PageStatus::inputCode, .chatStatus = ChatCodeStatus::normal});
    // The growing sequence makes the same code handed in twice count as two separate items.
    setIncomingAccessCode(HubIncomingAccessCode{++_incomingSequence, normalized.toStdString()});
    return true;
}

void HubStartController::consumeIncomingAccessCode(int sequence) {
    // A late call for item 3 must not remove item 4, which may have replaced it meanwhile.
    if (_incomingAccessCode && _incomingAccessCode->sequence == sequence) setIncomingAccessCode(std::nullopt);
}

// ---- The add-network flow ----

void HubStartController::beginAddNetwork(bool keepConnectedPage) {
    if (_isNetworkOperationRunning) return;
    // The parameter hides the member of the same name, hence the explicit this.
    this->keepConnectedPage = keepConnectedPage;
    // Saved for cancelAddNetwork, which restores it, and for a failed add over the connected page.
    _vpnStatusBeforeAdd = vpnStatus();
    setAddingNetwork(true);
    setTypedAccessCode(QString());
    setFocusedCodeCell(0);
    setUiState({.pageStatus = keepConnectedPage ? PageStatus::connected : PageStatus::inputCode,
                .chatStatus = ChatCodeStatus::normal});
    syncAccessCodeLock();
}

void HubStartController::cancelAddNetwork() {
    if (!_isAddingNetwork) return;
    setAddingNetwork(false);
    keepConnectedPage = false;
    // Takes the saved status and empties it in one step, so that it cannot leak into a later add.
    const std::optional<VpnConnectStatus> before = std::exchange(_vpnStatusBeforeAdd, std::nullopt);
    setTypedAccessCode(QString());
    setFocusedCodeCell(0);
    setUiState({.pageStatus = PageStatus::connected, .chatStatus = ChatCodeStatus::normal, .vpnStatus = before});
}

// ---- The network the device is already in ----

void HubStartController::_showExistingNetworkUnknown() {
    _services.toasts.showFailure(_services.texts.translate("connection_alreadyInNetworkUnknown"));
}

// Only asks; the leaving itself starts from the dialog's confirm callback. Without an alert
// service nothing happens.
void HubStartController::confirmLeaveExistingNetwork() {
    if (!_hasNavigatorContext()) return;
    if (!nonEmpty(_existingNetworkId)) {
        _showExistingNetworkUnknown();
        return;
    }
    if (!_services.alerts) return;
    const auto text = [this](const char* key) { return QString::fromStdString(_services.texts.translate(key)); };
    base::spawn(_services.alerts->showReplacing(
        QStringLiteral("base_confirm"), text("connection_leaveNetworkConfirmContent"),
        [this, alive = _lifetime.watch()] {
            // The dialog can be answered after the controller has closed or gone, so the watch
            // captured with the callback is tested first.
            if (alive && !_isClosed) spawnDiscarding(leaveExistingNetwork());
        },
        text("connection_leaveNetworkConfirmTitle"), QStringLiteral("base_cancel"), std::nullopt, {},
        /*showCancel=*/true));
}

base::Future<void> HubStartController::leaveExistingNetwork() {
    if (!nonEmpty(_existingNetworkId)) {
        _showExistingNetworkUnknown();
        co_return;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> leaving = _network.clearCurrentNetwork(*_existingNetworkId);
    const bool left = co_await leaving;
    if (!alive || _isClosed) co_return;
    // Both ids are still set at this point, so the user can try to leave again.
    if (!left) {
        _services.toasts.showFailure(_services.texts.translate("connection_leaveNetworkFailed"));
        co_return;
    }
    // Neither id may outlive the membership, or a later retry or resume would aim at the network
    // just left.
    _retryNetworkId.reset();
    _existingNetworkId.reset();
    _resetAccessModeSelection();
    setUiState({.pageStatus = PageStatus::inputCode,
                .chatStatus = ChatCodeStatus::normal,
                .vpnStatus = VpnConnectStatus::disconnected});
}

// Shows the connecting page before the request goes out, then settles on the connected page either
// way; only the VPN status tells success from failure. _existingNetworkId is kept, so a failed
// resume can be repeated.
base::Future<void> HubStartController::resumeExistingNetwork() {
    if (!nonEmpty(_existingNetworkId)) {
        _showExistingNetworkUnknown();
        co_return;
    }
    setUiState({.pageStatus = PageStatus::connecting,
                .chatStatus = ChatCodeStatus::normal,
                .vpnStatus = VpnConnectStatus::connecting});
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> resuming = _network.connectSavedNetwork(*_existingNetworkId);
    const bool connected = co_await resuming;
    if (!alive || _isClosed) co_return;
    if (!connected) {
        setUiState({.pageStatus = PageStatus::connected,
                    .chatStatus = ChatCodeStatus::normal,
                    .vpnStatus = VpnConnectStatus::disconnected});
        co_return;
    }
    setTypedAccessCode(QString());
    setUiState({.pageStatus = PageStatus::connected,
                .chatStatus = ChatCodeStatus::normal,
                .vpnStatus = VpnConnectStatus::connected});
    startConnectedStaTimer();
}

}  // namespace lumvale
