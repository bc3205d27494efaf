#pragma once
// Keeps one code seen continuously by the camera from being reported at every batch.
#include "base/async/clock.h"

#include <QString>

#include <optional>

namespace lumvale {

// What the cooldown compares: the raw text (absent texts are equal) and the format's name.
struct QrScanSignature {
    std::optional<QString> rawValue;
    QString formatName;

    bool operator==(const QrScanSignature&) const = default;
};

// A code passes when it differs from the last one that passed, or when the window after
// that one has run out; a suppressed repeat does not prolong the window. The timer only
// marks the window and does no work when it fires.
// Thread rule: UI thread (the clock's timers). Not guaranteed: anything about codes that
// were suppressed, which it forgets at once.
class QrScanCooldown {
public:
    static constexpr base::Duration kWindow = std::chrono::seconds(2);

    explicit QrScanCooldown(base::Clock& clock, base::Duration window = kWindow) : _clock(clock), _window(window) {}

    bool shouldEmit(const std::optional<QString>& rawValue, const QString& formatName);
    void dispose() { _timer.cancel(); }

private:
    base::Clock& _clock;
    base::Duration _window;
    base::Timer _timer;
    std::optional<QrScanSignature> _lastEmitted;
};

}  // namespace lumvale
