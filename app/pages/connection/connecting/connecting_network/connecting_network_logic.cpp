/*
 * Runs a connect and a timed ring side by side and decides when and where the page goes next.
 * Either one may finish first, so each records its result and then calls `gotoPage` if the page
 * may leave. The cancel path goes through a dialog, ends a connection already made and goes back
 * by itself. `_isCancelled` and `_left` are shared by these paths and keep them from navigating
 * twice. Navigation is queued, so it runs after the current call has returned.
 */
#include "app/pages/connection/connecting/connecting_network/connecting_network_logic.h"

#include "app/network/session/network_session_support.h"
#include "app/pages/connection/hub/enums.h"
#include "app/routes/app_router.h"
#include "app/utils/logan/logan.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace lumvale {

namespace {

template <class T>
std::optional<T> argumentOf(const QVariantMap& arguments, const char* key) {
    const QVariant value = arguments.value(QString::fromLatin1(key));
    // The stored type must match exactly; no conversion is tried, so an int under "type" does not
    // become an EnterPageType. A missing key gives an invalid QVariant and ends here too.
    if (value.metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return value.value<T>();
}

}  // namespace

ConnectingNetworkLogic::ConnectingNetworkLogic(ConnectingNetworkServices services, const QVariant& arguments,
                                               QObject* parent)
    : QObject(parent), _services(services) {
    onInit(arguments);
}

void ConnectingNetworkLogic::onInit(const QVariant& arguments) {
    // The route table has refused an "infoM" of another type; "type" of another kind counts as absent.
    const QVariantMap map = arguments.toMap();
    _infoM = argumentOf<NetworkScanSimpleInfo>(map, "infoM");
    _type = argumentOf<EnterPageType>(map, "type");
}

void ConnectingNetworkLogic::start() {
    // A repeated call must not start a second connect or restart the ring.
    if (_started) return;
    _started = true;
    _ringStart = _services.clock.monotonicNow();
    _ringEnd = _services.clock.oneShot(kRingDuration, [this] { onRingCompleted(); });
    _ringFrames = _services.clock.periodic(kRingFrame, [this] { onRingFrame(); });
    base::spawn(connectNetwork());
}

void ConnectingNetworkLogic::onRingFrame() {
    const auto elapsed = std::chrono::duration_cast<base::Duration>(_services.clock.monotonicNow() - _ringStart);
    // Measured from the start time rather than by counting frames, so late frames do not slow the
    // ring: 1250 ms gives 0.25. A frame later than 5000 ms is capped at 1.
    _ringValue = std::min(1.0, static_cast<double>(elapsed.count()) / static_cast<double>(kRingDuration.count()));
    emit ringValueChanged();
}

void ConnectingNetworkLogic::onRingCompleted() {
    _ringFrames.cancel();
    _ringCompleted = true;
    // The last frame can fall short of the end: 312 frames of 16 ms reach 4992 ms, or 0.9984.
    _ringValue = 1;
    emit ringValueChanged();
    if (_isFinished) gotoPage();
}

void ConnectingNetworkLogic::stopRing() {
    _ringEnd.cancel();
    _ringFrames.cancel();
}

base::Future<void> ConnectingNetworkLogic::connectNetwork() {
    const base::LifetimeWatch alive = _lifetime.watch();
    bool connected = false;
    try {
        const base::Future<NetworkSessionResult> connecting = _services.connectByQr(_infoM);
        const NetworkSessionResult result = co_await connecting;
        connected = result.phase == NetworkSessionPhase::connected;
    } catch (...) {
        // A connect that throws ends like a failed one: the page leaves when the ring completes.
        Logan::error("ConnectingNetworkLogic: connect failed: " +
                         session_support::describeWithTrace(std::current_exception()),
                     std::string("VPN"));
    }
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this test.
    if (!alive) co_return;
    _connectResult = connected;
    _isFinished = true;
    emit changed();
    // A connection leaves at once. A failure at 2 s stays until onRingCompleted() at 5 s, while
    // one at 7 s finds the ring completed and leaves from here.
    if (connected || _ringCompleted) gotoPage();
}

void ConnectingNetworkLogic::gotoPage() {
    if (_isCancelled || _left) return;
    _left = true;
    if (_type == EnterPageType::normal) {
        AppRouter& router = _services.router;
        // Captures the router and not `this`, because the controller may be gone when the queued
        // call runs.
        QMetaObject::invokeMethod(
            &router.navigator(),
            [&router] {
                router.pushAndRemoveAll(QStringLiteral("/homePage"),
                                        QVariantMap{{QStringLiteral("pageUI"), QVariant::fromValue(PageStatus::connected)}});
            },
            Qt::QueuedConnection);
        return;
    }
    goBack();
}

void ConnectingNetworkLogic::goBack() {
    AppNavigator& navigator = _services.router.navigator();
    QMetaObject::invokeMethod(
        &navigator,
        [&navigator, page = QPointer<QObject>(this)] {
            const auto isPage = [&](const Route& route) { return route.hasController() && route.controller() == page; };
            // If the page has already left the stack, popUntil() would have no matching route to
            // stop at, so nothing is popped.
            if (!page || std::none_of(navigator.stack().begin(), navigator.stack().end(),
                                      [&](const auto& route) { return isPage(*route); })) {
                return;
            }
            // Removes whatever lies above the page, such as an open dialog; the pop() after it
            // removes the page itself.
            navigator.popUntil(isPage);
            navigator.pop();
        },
        Qt::QueuedConnection);
}

void ConnectingNetworkLogic::backAction() {
    if (_isCancelled || _left) return;
    const TranslationPort& texts = _services.texts;
    base::spawn(_services.alerts.showReplacing(
        QStringLiteral("base_apply"), QString::fromStdString(texts.translate("scan_cancelConnectionConfirm")),
        [this, page = QPointer<QObject>(this)] {
            // The dialog can stay open while the connect ends and the page leaves, so the
            // conditions are tested again on confirm, with `page` first because the others read
            // members.
            if (!page || _isCancelled || _left) return;
            // Set before the disconnect starts, so that a connect finishing meanwhile cannot
            // navigate through gotoPage().
            _isCancelled = true;
            stopRing();
            emit changed();
            base::spawn(disconnectAction());
        },
        QString::fromStdString(texts.translate("base_cancel")), QStringLiteral("base_cancel"), std::nullopt, {},
        /*showCancel=*/true));
}

base::Future<void> ConnectingNetworkLogic::disconnectAction() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // True just for a finished, successful connect; a pending or failed one has nothing to
    // disconnect here.
    if (_connectResult == true) {
        const base::Future<void> disconnecting =
            _services.disconnectCurrentNetwork(_infoM ? _infoM->networkId : std::nullopt);
        co_await disconnecting;
        if (!alive) co_return;
    }
    _services.toasts.close();
    _left = true;
    // Called directly because gotoPage() refuses to act once the page is cancelled.
    goBack();
}

}  // namespace lumvale
