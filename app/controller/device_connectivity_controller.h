#pragma once
// Whether the host is offline, whether its physical network changed, and which
// route is shown, as the screens observe them.
#include "app/network/network_connectivity.h"
#include "app/network/physical_network_status.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/async/stream.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumvale {

// Follows the connectivity facility and the platform's physical-network
// report. An offline report of the facility is published only once it has
// stood for `offlineConfirmationDelay` (the facility is asked again then); an
// online one at once; a report of `PhysicalNetworkStatus` at once in both
// directions, and while it has one it decides over the facility's list. A
// sequence number voids a pending confirmation whenever a newer report comes.
// Each value has its change signal.
//
// Thread rule: UI thread only; call `onInit` once and `onClose` before the
// facility or the status goes. Not guaranteed: the value of an answer that the
// facility gives only after a newer change (a slow first check, say) is applied
// when it comes; `refreshConnectivity` publishes an empty facility answer as
// offline even while the platform reports a usable network.
class DeviceConnectivityController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)
    Q_PROPERTY(int physicalNetworkChangeCount READ physicalNetworkChangeCount NOTIFY physicalNetworkChangeCountChanged)
    Q_PROPERTY(QString currentRouteName READ currentRouteNameText NOTIFY currentRouteNameChanged)

public:
    static constexpr base::Duration offlineConfirmationDelay{800};
    // How long an offline first answer of `refreshConnectivity` waits to be asked again.
    static constexpr base::Duration offlineRecheckDelay{300};

    DeviceConnectivityController(NetworkConnectivity& connectivity, PhysicalNetworkStatus& physicalNetworkStatus,
                                 base::Clock& clock);
    ~DeviceConnectivityController() override;

    // Offline when the list is empty or holds none of wifi, mobile, ethernet and vpn.
    static bool isOfflineResult(const std::vector<ConnectivityResult>& results);

    bool isOffline() const { return _isOffline; }
    int physicalNetworkChangeCount() const { return _physicalNetworkChangeCount; }
    const std::string& currentRouteName() const { return _currentRouteName; }

    // Follows the platform's report, checks connectivity once (an offline answer
    // published at once) and then follows the facility's changes.
    void onInit();
    // Ends the pending confirmation and both subscriptions.
    void onClose();

    // Asks the facility (again after 300 ms when offline) and answers whether the
    // host is online. With `publishOffline` false an offline answer is not
    // published, an online one is. A failed check answers the last published state.
    base::Future<bool> refreshConnectivity(bool publishOffline = true);
    // A blank name leaves the current one.
    void onRouteChanged(const std::optional<std::string>& routeName);

signals:
    void isOfflineChanged();
    void physicalNetworkChangeCountChanged();
    void currentRouteNameChanged();

private:
    bool _effectiveOffline(const std::vector<ConnectivityResult>& results) const;
    void _handleConnectivityChanged(const std::vector<ConnectivityResult>& results);
    base::Future<void> _confirmOffline(std::int64_t sequence);
    base::Future<bool> _refreshConnectivity(bool confirmOffline, bool publishOffline);
    void _recordPhysicalNetworkSnapshot(const std::vector<ConnectivityResult>& results, bool countChanges);
    void _cancelOfflineConfirmation();
    void _setOffline(bool offline);
    QString currentRouteNameText() const { return QString::fromStdString(_currentRouteName); }

    NetworkConnectivity& _connectivity;
    PhysicalNetworkStatus& _physicalNetworkStatus;
    base::Clock& _clock;

    bool _isOffline = false;
    int _physicalNetworkChangeCount = 0;
    std::string _currentRouteName;
    base::Timer _offlineConfirmationTimer;
    std::int64_t _offlineConfirmationSequence = 0;
    std::optional<std::set<ConnectivityResult>> _lastPhysicalTransports;
    // The facility's last list, so that an equal one in a row is dropped.
    std::optional<std::vector<ConnectivityResult>> _lastChange;
    base::StreamSubscription _connectivitySubscription;
    base::StreamSubscription _physicalSubscription;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
