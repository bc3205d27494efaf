/*
 * Reports a scanned code or holds it back: a one-shot timer marks the window, and a code that
 * passes restarts it.
 */
#include "app/widgets/qr_scan_cooldown.h"

namespace lumvale {

bool QrScanCooldown::shouldEmit(const std::optional<QString>& rawValue, const QString& formatName) {
    QrScanSignature signature{rawValue, formatName};
    if (_lastEmitted == signature && _timer.isActive()) return false;
    _timer = _clock.oneShot(_window, [] {});
    _lastEmitted = std::move(signature);
    return true;
}

}  // namespace lumvale
