#pragma once
// The connecting-network page's controller: connects the network a share code named,
// runs the 5 s ring, and leaves the page once: at once on a connection, else when both the
// ring has completed and the connect has finished; a confirmed cancel leaves at once.
#include "app/network/session/network_session_result.h"
#include "app/network/_models/network_scan_simple_info.h"
#include "app/pages/connection/join/enter_page_type.h"
#include "base/async/clock.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class OxAlertDialog;
class TranslationPort;

struct ConnectingNetworkServices {
    // The network controller's connectByQr and disconnectCurrentNetwork.
    std::function<base::Future<NetworkSessionResult>(std::optional<NetworkScanSimpleInfo>)> connectByQr;
    std::function<base::Future<void>(std::optional<std::string> networkId)> disconnectCurrentNetwork;
    AppRouter& router;
    OxAlertDialog& alerts;
    AppToastPort& toasts;
    const TranslationPort& texts;
    base::Clock& clock;
};

// Thread rule: UI thread. Lives as long as its route. Not guaranteed: a connect still
// running when the user cancels is not stopped (it goes on in the background and no
// longer navigates); the hub follows the session, so a tunnel that comes up later shows there.
class ConnectingNetworkLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // The ring's value, 0 to 1 over kRingDuration.
    Q_PROPERTY(double ringValue READ ringValue NOTIFY ringValueChanged)
    // Null until the connect finished, then whether it reached connected.
    Q_PROPERTY(QVariant connectResult READ connectResult NOTIFY changed)
    Q_PROPERTY(bool isCancelled READ isCancelled NOTIFY changed)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY changed)
    // Entered from the main flow: the desktop page header and the wider column.
    Q_PROPERTY(bool isNormal READ isNormal CONSTANT)

public:
    static constexpr base::Duration kRingDuration{5000};
    // How often the ring's value is redrawn while it runs.
    static constexpr base::Duration kRingFrame{16};

    // `arguments`: the route's map, with "infoM" (a NetworkScanSimpleInfo) and "type" (an EnterPageType).
    ConnectingNetworkLogic(ConnectingNetworkServices services, const QVariant& arguments, QObject* parent = nullptr);

    const std::optional<NetworkScanSimpleInfo>& infoM() const { return _infoM; }
    std::optional<EnterPageType> type() const { return _type; }
    double ringValue() const { return _ringValue; }
    QVariant connectResult() const { return _connectResult ? QVariant(*_connectResult) : QVariant(); }
    bool isCancelled() const { return _isCancelled; }
    bool isFinished() const { return _isFinished; }
    bool isNormal() const { return _type == EnterPageType::normal; }
    bool hasLeft() const { return _left; }

    // The view is up: starts the ring and the connect.
    Q_INVOKABLE void start();
    // The cancel button: asks, and on confirm stops the ring and leaves.
    Q_INVOKABLE void backAction();

    base::Future<void> connectNetwork();
    void gotoPage();
    base::Future<void> disconnectAction();

signals:
    void changed();
    void ringValueChanged();

private:
    void onInit(const QVariant& arguments);
    void onRingFrame();
    void onRingCompleted();
    void stopRing();
    // Back one page: this route and any dialog above it, on the next turn.
    void goBack();

    ConnectingNetworkServices _services;
    std::optional<NetworkScanSimpleInfo> _infoM;
    std::optional<EnterPageType> _type;
    std::optional<bool> _connectResult;
    bool _started = false;
    bool _isCancelled = false;
    bool _isFinished = false;
    bool _left = false;
    bool _ringCompleted = false;
    double _ringValue = 0;
    base::Clock::MonotonicTime _ringStart{};
    base::Timer _ringEnd;
    base::Timer _ringFrames;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
