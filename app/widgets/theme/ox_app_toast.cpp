/*
 * Drives a notification through entering, shown, leaving and hidden, each timed phase scheduling
 * the one after it, and keeps the loading state beside it in two flags. Showing a message starts
 * again at entering with a new id, whatever the phase was.
 */
#include "app/widgets/theme/ox_app_toast.h"

#include "app/common/langs/translation_library.h"
#include "app/theme/app_font.h"
#include "app/widgets/app_toast_text.h"

#include <QFontMetricsF>

namespace lumvale {

AppToast::AppToast(base::Clock& clock, const TranslationLibrary& texts, QObject* parent)
    : QObject(parent), _clock(clock), _texts(texts) {}

std::optional<int> AppToast::show(const QString& message, AppToastType::Value type) {
    const QString text = normalizeToastMessage(message);
    // Returns before any state changes, so a notification already on screen stays.
    if (text.isEmpty()) return std::nullopt;
    _message = text;
    _type = type;
    ++_id;
    enter(entering, kSlideTime);
    return _id;
}

void AppToast::showSuccess(const QString& message) {
    show(message.trimmed().isEmpty() ? _texts.translate(u"toast_operationSuccessful") : message, AppToastType::success);
}

void AppToast::closeNotification(int id) {
    // An outdated id is ignored, and so is one already leaving, whose slide would otherwise start
    // over.
    if (id == _id && (_phase == entering || _phase == shown)) enter(leaving, kSlideTime);
}

void AppToast::enter(Phase phase, base::Duration lasting) {
    _phase = phase;
    if (phase == hidden) {
        _phaseTimer.cancel();
    } else {
        // Entering for 200 ms leads to shown for 3000 ms, then leaving for 200 ms, then hidden,
        // which ignores its time.
        const Phase next = phase == entering ? shown : phase == shown ? leaving : hidden;
        const base::Duration nextLasting = next == shown ? kStayTime : kSlideTime;
        _phaseTimer = _clock.oneShot(lasting, [this, next, nextLasting] { enter(next, nextLasting); });
    }
    emit notificationChanged();
}

double AppToast::measureTextWidth(const QString& text) {
    QFont font = appFont();
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return QFontMetricsF(font).horizontalAdvance(text);
}

void AppToast::showLoading() {
    if (_loading) return;
    _loading = true;
    _overlayShown = true;
    emit loadingChanged();
}

void AppToast::close() {
    // After a route change only _loading is still true; clearing it must notify too, as both flags
    // share one signal.
    const bool changed = _loading || _overlayShown;
    _loading = false;
    _overlayShown = false;
    if (changed) emit loadingChanged();
}

void AppToast::removeOverlay() {
    if (!_overlayShown) return;
    _overlayShown = false;
    emit loadingChanged();
}

}  // namespace lumvale
