/*
 * Counts an access code down to its expiry. `start` takes the first reading and either begins the
 * periodic timer or queues `_finish`; from then on each `_tick` recomputes the remaining seconds
 * from the clock instead of subtracting one. The clock must be set before `start` runs, which
 * `componentComplete` calls once the QML properties are in place.
 */
#include "app/pages/device/device_detail/access_code_countdown.h"

#include <QMetaObject>

#include <chrono>

namespace lumvale {

AccessCodeCountdown::AccessCodeCountdown(QObject* parent) : QObject(parent) {}

void AccessCodeCountdown::setExpiresAtMs(qint64 value) {
    if (_expiresAtMs == value) return;
    _expiresAtMs = value;
    emit expiresAtMsChanged();
}

void AccessCodeCountdown::setCompact(bool value) {
    if (_compact == value) return;
    _compact = value;
    emit textChanged();
}

void AccessCodeCountdown::setClock(ViewClock* clock) {
    if (_clock == clock) return;
    _clock = clock;
    emit clockChanged();
}

int AccessCodeCountdown::_calculateRemainingSeconds() const {
    if (!_clock) return 0;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(_clock->clock().now().time_since_epoch()).count();
    const std::int64_t left = _expiresAtMs - now;
    // Rounds up, so the last partial second still shows as 1: 1 ms left gives 1, 1000 ms gives 1,
    // 1001 ms gives 2.
    return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

void AccessCodeCountdown::start() {
    // `_started` is set only once a clock is present, so a call made without one can be repeated
    // later.
    if (_started || !_clock) return;
    _started = true;
    _remainingSeconds = _calculateRemainingSeconds();
    emit textChanged();
    if (_remainingSeconds > 0) {
        _timer = _clock->clock().periodic(tick, [this] { _tick(); });
        return;
    }
    // Right after this step, so the expiry is still reported once.
    QMetaObject::invokeMethod(this, &AccessCodeCountdown::_finish, Qt::QueuedConnection);
}

void AccessCodeCountdown::_tick() {
    const int remaining = _calculateRemainingSeconds();
    if (remaining != _remainingSeconds) {
        _remainingSeconds = remaining;
        emit textChanged();
    }
    if (_remainingSeconds < 1) _finish();
}

void AccessCodeCountdown::_finish() {
    if (_finished) return;
    // Set before `expired` goes out, so a handler that leads back here cannot report the expiry
    // twice.
    _finished = true;
    _timer.cancel();
    emit expired();
}

QString AccessCodeCountdown::compactText(int seconds) {
    return QStringLiteral("(%1:%2)")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString AccessCodeCountdown::longText(int seconds) {
    return QStringLiteral("Exp: %1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString AccessCodeCountdown::text() const {
    return _compact ? compactText(_remainingSeconds) : longText(_remainingSeconds);
}

}  // namespace lumvale
