/*
 * Submits a typed binding code, sorts the reply into lock, refusal, success or wrong code, and
 * runs the countdown that blocks input during a lock. A submission passes from submitBindingCode,
 * which normalises and gates it, to _submit, which hands on to _startLockCountdown or _afterBound.
 * Input counts as locked while a request is out or lock seconds remain. The countdown hangs on
 * _lockUntil: starting, restoring and returning to the foreground all lead to _syncLockCountdown,
 * which rebuilds seconds and timer from it. After a wait, coroutines test their lifetime watch
 * before touching members.
 */
#include "app/pages/device/binding_code/binding_code_logic.h"

#include "app/network/_dio/lumvale/tolvar_interceptor.h"
#include "app/utils/lumvale_code.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <exception>

namespace lumvale {

namespace {

using base::Json;

constexpr int kCodeLength = 8;

}  // namespace

BindingCodeLogic::BindingCodeLogic(BindingCodeServices services, QString fromPage, QObject* parent)
    : QObject(parent), _services(std::move(services)), _fromPage(std::move(fromPage)) {
    _restorePersistedLock();
}

BindingCodeLogic::~BindingCodeLogic() {
    // The owner may have closed the controller already; the flag keeps the teardown from running
    // twice.
    if (!_closed) onClose();
}

std::int64_t BindingCodeLogic::_nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_services.clock.now().time_since_epoch()).count();
}

// ---- Observables ----

void BindingCodeLogic::setBindingCode(const QString& code) {
    if (_bindingCode == code) return;
    _bindingCode = code;
    emit bindingCodeChanged();
}

void BindingCodeLogic::setSelectedIndex(int index) {
    if (_selectedIndex == index) return;
    _selectedIndex = index;
    emit selectedIndexChanged();
}

void BindingCodeLogic::_setLockSecondsRemaining(int seconds) {
    if (_lockSecondsRemaining == seconds) return;
    // inputLocked depends on the seconds and on isSubmitting, so it is compared before and after
    // the change. A 30-second lock that begins during a submission emits nothing here for
    // inputLocked, because input was locked already.
    const bool wasLocked = isInputLocked();
    _lockSecondsRemaining = seconds;
    emit lockSecondsRemainingChanged();
    if (wasLocked != isInputLocked()) emit inputLockedChanged();
}

void BindingCodeLogic::_setInputStatus(BindingCodeInputStatus::Value status) {
    if (_inputStatus == status) return;
    _inputStatus = status;
    emit inputStatusChanged();
}

void BindingCodeLogic::_setIsSubmitting(bool value) {
    if (_isSubmitting == value) return;
    const bool wasLocked = isInputLocked();
    _isSubmitting = value;
    emit isSubmittingChanged();
    if (wasLocked != isInputLocked()) emit inputLockedChanged();
}

QString BindingCodeLogic::formattedTime() const {
    const int minutes = _lockSecondsRemaining / 60;
    // The seconds are padded to two digits, the minutes are not: 125 gives "2:05".
    const int seconds = _lockSecondsRemaining % 60;
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

// A failed status stays until this is called; starting another submission does not clear it.
void BindingCodeLogic::resetInputStatus() { _setInputStatus(BindingCodeInputStatus::normal); }

void BindingCodeLogic::showHelpSheet() {
    if (_services.showHelp) _services.showHelp();
}

// ---- Lifecycle ----

void BindingCodeLogic::onInit() {
    _restorePersistedLock();
    // The connection test keeps a repeated onInit from subscribing twice, which would run each
    // state change twice.
    if (_services.lifecycle != nullptr && !_lifecycleConnection) {
        _lifecycleConnection = connect(_services.lifecycle, &AppLifecycle::stateChanged, this,
                                       [this](AppLifecycleState::Value state) { didChangeAppLifecycleState(state); });
    }
}

void BindingCodeLogic::onClose() {
    _closed = true;
    _lockTimer.cancel();
    disconnect(_lifecycleConnection);
}

void BindingCodeLogic::didChangeAppLifecycleState(AppLifecycleState::Value state) {
    // Ticks may have been held up in the background, so the seconds are worked out afresh from the
    // lock's end.
    if (state == AppLifecycleState::resumed) _syncLockCountdown();
}

// ---- Submitting ----

void BindingCodeLogic::submitFromView(const QString& code) { base::spawn(submitBindingCode(code)); }

base::Future<void> BindingCodeLogic::submitBindingCode(QString code) {
    const QString normalized = normalizeLumvaleCode(code);
    // The length is tested after normalising, so the raw text may be longer or shorter than eight.
    // The lock test also turns away a second code while one is being submitted.
    if (normalized.size() != kCodeLength || isInputLocked()) return base::completed();
    return _submit(normalized);
}

base::Future<void> BindingCodeLogic::_submit(QString code) {
    const base::LifetimeWatch alive = _lifetime.watch();
    _setIsSubmitting(true);
    // An exception is kept until isSubmitting has been lowered and only then rethrown; leaving
    // earlier would keep input locked for good.
    std::exception_ptr failure;
    try {
        // Stays empty when the request throws, which skips the whole evaluation below after the
        // network message.
        std::optional<Reply> reply;
        try {
            const base::Future<Reply> sent = _services.bind(Json{{"bindCode", code.toStdString()}});
            reply = co_await sent;
        } catch (...) {
            if (alive) _services.showFailure(_services.texts.translate("base_noNetworkTip"));
        }
        if (alive && reply) {
            const BindingCodeVerifyResult result = _parseBindingResult(*reply);
            // The lock is tested before the reply's success, so a reply that reports failure but
            // carries a lockTime of 60 starts a lock and shows no failure message.
            if (result.lockTime.value_or(0) > 0) {
                const base::Future<void> locking = _startLockCountdown(*result.lockTime);
                co_await locking;
            } else if (!reply->successed()) {
                const bool tokenRefused = std::ranges::find(userTokenInvalidCodes, reply->code) !=
                                          std::end(userTokenInvalidCodes);
                // A refused token shows no message here, and signs out only when the interceptor
                // recognises the reply's request as a user login request. A reply without a
                // response passes it no request.
                if (tokenRefused) {
                    const std::optional<HttpRequestOptions> request =
                        reply->response ? std::optional(reply->response->requestOptions) : std::nullopt;
                    if (TolvarInterceptor::isUserLoginRequest(request)) {
                        const base::Future<void> signedOut = _services.forceLogout();
                        co_await signedOut;
                    }
                } else {
                    _services.showFailure(_fallbackFailureMessage(*reply));
                }
            } else if (result.verifyResult) {
                const base::Future<void> bound = _afterBound();
                co_await bound;
            } else {
                _setInputStatus(BindingCodeInputStatus::failed);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) _setIsSubmitting(false);
    if (failure) std::rethrow_exception(failure);
}

base::Future<void> BindingCodeLogic::_afterBound() {
    const base::LifetimeWatch alive = _lifetime.watch();
    _services.showSuccess(_services.texts.translate("binding_code_submitted"));
    const base::Future<void> refreshed = _services.refreshDeviceCount();
    co_await refreshed;
    // The controller may have gone during the refresh, and _fromPage and _services with it.
    if (!alive) co_return;
    if (_fromPage == QLatin1String("deviceList")) {
        _services.closePage(QStringLiteral("refreshDeviceList"));
    } else if (_fromPage == QLatin1String("deviceGuide")) {
        _services.closePage(QStringLiteral("navigateToDeviceList"));
    } else {
        _services.navigateToDeviceList();
    }
}

BindingCodeVerifyResult BindingCodeLogic::_parseBindingResult(const Reply& reply) const {
    const auto fromInfo = [](const Json& info) -> std::optional<BindingCodeVerifyResult> {
        if (info.is_boolean()) return BindingCodeVerifyResult{info.get<bool>(), std::nullopt};
        if (info.is_object()) return BindingCodeVerifyResult::fromJson(info);
        return std::nullopt;
    };
    // The parsed data comes first, the raw body's "info" second. A bare boolean is the verdict
    // without a lock; an object is read by field. An object in data settles the result even if it
    // has neither field; other types fall through, and with nothing usable the default counts as
    // accepted.
    if (reply.data) {
        if (auto result = fromInfo(*reply.data)) return *result;
    }
    const Json body = reply.response ? reply.response->data : Json();
    if (body.is_object()) {
        if (const Json* info = base::json::member(body, "info")) {
            if (auto result = fromInfo(*info)) return *result;
        }
    }
    return BindingCodeVerifyResult{};
}

std::string BindingCodeLogic::_fallbackFailureMessage(const Reply& reply) const {
    const std::string message = text_util::trimmed(reply.msg);
    return message.empty() ? _services.texts.translate("base_noNetworkTip") : message;
}

// ---- The lock ----

std::int64_t BindingCodeLogic::_remainingSecondsUntil(std::int64_t untilMs) const {
    const std::int64_t left = untilMs - _nowMs();
    // Rounds up, so the display reaches 0 only once the end has come: 1 ms left gives 1, 1000 ms
    // gives 1, 1001 ms gives 2.
    return left > 0 ? (left + 999) / 1000 : 0;
}

base::Future<void> BindingCodeLogic::_startLockCountdown(std::int64_t seconds) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // The end is fixed before the save is awaited, so time spent saving counts towards the lock. A
    // lock of 30 seconds ends at now plus 30000 ms.
    _lockUntil = _nowMs() + std::max<std::int64_t>(seconds, 0) * 1000;
    const base::Future<void> persisted = _persistLock(_lockUntil);
    co_await persisted;
    if (alive) _syncLockCountdown();
}

void BindingCodeLogic::_syncLockCountdown() {
    // The old timer goes first, so that two never tick side by side. With no end, or one already
    // past, the clearing path runs, which also selects cell 0 and deletes the stored end.
    _lockTimer.cancel();
    const std::int64_t remaining = _lockUntil ? _remainingSecondsUntil(*_lockUntil) : 0;
    if (remaining <= 0) {
        _clearLockState();
        return;
    }
    // Shown at once, since the first tick is a whole lockTick away.
    _setLockSecondsRemaining(static_cast<int>(remaining));
    setSelectedIndex(noCell);
    // Each tick reads the stored end again; the tick after the end clears the lock.
    _lockTimer = _services.clock.periodic(lockTick, [this] {
        const std::int64_t left = _lockUntil ? _remainingSecondsUntil(*_lockUntil) : 0;
        if (left > 0) {
            _setLockSecondsRemaining(static_cast<int>(left));
        } else {
            _clearLockState();
        }
    });
}

void BindingCodeLogic::_clearLockState() {
    _lockTimer.cancel();
    // The end is dropped before the signals below go out, so a listener reading lockUntilMs finds
    // no lock. The deletion is not awaited.
    _lockUntil.reset();
    _setLockSecondsRemaining(0);
    setSelectedIndex(0);
    base::spawn(_persistLock(std::nullopt));
}

base::Future<void> BindingCodeLogic::_persistLock(std::optional<std::int64_t> untilMs) {
    return _services.saveLockUntil(untilMs);
}

void BindingCodeLogic::_restorePersistedLock() {
    const std::optional<std::int64_t> stored = _services.readLockUntil();
    // Without a stored end the state stays untouched; an expired one goes on to the sync, which
    // deletes it.
    if (!stored) return;
    _lockUntil = stored;
    _syncLockCountdown();
}

}  // namespace lumvale
