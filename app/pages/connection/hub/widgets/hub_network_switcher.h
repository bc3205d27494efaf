#pragma once
// The My Networks sheet: the joined networks with the one in use marked, switching to
// another, renaming and deleting in a manage mode, and the way to a new access code.
// `HubNetworkSwitcher` is what the hub hands the sheet; `HubNetworkSwitcherLogic` is the
// sheet's view state, which HubNetworkSwitcher.qml draws. The sheet changes stored data
// only through the hub's callbacks.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_models/network_connect_info_m.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// The sheet's inputs, as the hub builds them anew on every change of the network session.
struct HubNetworkSwitcher {
    using Networks = std::vector<NetworkConnectInfoM>;

    // The joined networks known locally, in their stored order.
    Networks networks;
    std::optional<std::string> activeNetworkId;
    // The target of a switch in progress, else the active network.
    std::optional<std::string> selectedNetworkId;
    // A network to scroll into view once.
    std::optional<std::string> revealNetworkId;
    // Whether the active network may be deleted now.
    bool canRemoveCurrentNetwork = false;
    // Whether the hub shows its code-entry page.
    bool isInputCodePage = false;
    // Each is awaited; the switch's result is ignored (the hub reports a failed switch).
    std::function<base::Future<bool>(std::string networkId)> onSwitchNetwork;
    std::function<base::Future<void>()> onEnterAccessCode;
    std::function<base::Future<BaseResponse<Networks>>(HttpCancelToken cancelToken)> loadNetworks;
    std::function<base::Future<bool>(NetworkConnectInfoM network, std::string name)> onRenameNetwork;
    std::function<base::Future<bool>(NetworkConnectInfoM network)> onDeleteNetwork;
};

// Where the sheet is shown: its route on the navigator, and the two dialogs it asks before
// renaming and deleting. Thread rule: UI thread.
class HubNetworkSwitcherHost {
public:
    virtual ~HubNetworkSwitcherHost() = default;
    // Closes the sheet's route when the navigator can; whether it did. The sheet's state
    // goes with its route, after the current turn.
    virtual bool close(const QObject& sheet) = 0;
    // Whether the sheet lies in a dialog route that is the current route.
    virtual bool isCurrentDialogRoute(const QObject& sheet) const = 0;
    // The accepted name (trimmed), or none when cancelled.
    virtual base::Future<std::optional<QString>> showRenameDialog(QString initialName) = 0;
    // Whether the user confirmed.
    virtual base::Future<bool> showDeleteDialog() = 0;
};

// The sheet's state, alive while the sheet is shown (its route's controller): the rows it
// shows, the list load with its sequence and cancel token, manage mode, and the one network
// whose switch, rename or delete runs.
//
// Thread rule: UI thread. Every continuation after a wait first checks that the state still
// exists and that its load is still the newest. Not guaranteed: that an action the hub runs
// stops when the sheet closes (only the list load is cancelled).
class HubNetworkSwitcherLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the hub for its sheet")
    // Per row: key, id, name (the display name), model, isActive, isSelected, isBusy,
    // canSelect, canDelete.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // "loading", "list", "error" or "empty": what the list area shows.
    Q_PROPERTY(QString listState READ listState NOTIFY changed)
    Q_PROPERTY(bool isLoadingNetworks READ isLoadingNetworks NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool isManaging READ isManaging NOTIFY changed)
    Q_PROPERTY(bool hasBusyNetwork READ hasBusyNetwork NOTIFY changed)
    // The enter-access-code card, and the manage control.
    Q_PROPERTY(bool canRunAction READ canRunAction NOTIFY changed)

public:
    // "connection_networkErrorTip" in the current language.
    using DefaultErrorText = std::function<QString()>;

    static constexpr double kRowHeight = 72;
    static constexpr double kRowGap = 16;

    HubNetworkSwitcherLogic(HubNetworkSwitcher inputs, HubNetworkSwitcherHost& host, DefaultErrorText defaultError,
                            QObject* parent = nullptr);
    // The sheet closed: a late load result is dropped and the load in flight is cancelled.
    ~HubNetworkSwitcherLogic() override;

    // New inputs from the hub: the rows follow `networks` when they differ from those shown.
    void setInputs(HubNetworkSwitcher inputs);
    const HubNetworkSwitcher& inputs() const { return _inputs; }

    QVariantList rows() const;
    QString listState() const;
    bool isLoadingNetworks() const { return _isLoadingNetworks; }
    QString loadError() const { return _loadError.value_or(QString()); }
    bool isManaging() const { return _isManaging; }
    bool hasBusyNetwork() const { return _busyNetworkId.has_value(); }
    bool canRunAction() const { return !_busyNetworkId && !_isRunningAction; }
    const HubNetworkSwitcher::Networks& networks() const { return _networks; }
    const std::optional<std::string>& busyNetworkId() const { return _busyNetworkId; }

    // The view is placed: with its route's entrance still running the first load waits for
    // `entranceCompleted`, else it starts at once.
    Q_INVOKABLE void attach(bool entranceRunning);
    Q_INVOKABLE void entranceCompleted();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleManaging();
    Q_INVOKABLE bool closeSheet() { return _close(); }
    // By the row's position in `rows`.
    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void rename(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void enterAccessCode();
    // The row to scroll to after this layout, or -1; `revealed` once the jump is made.
    Q_INVOKABLE int pendingRevealRow() const;
    Q_INVOKABLE void revealed(int row);
    // The jump for `row`: row × 88, clamped to 0 .. `maxExtent`.
    Q_INVOKABLE static double revealOffset(int row, double maxExtent);

    // The operations behind the view's calls; a failing callback's error is passed on.
    void _startInitialNetworkLoad(bool showLoading);
    base::Future<void> _loadNetworks(bool showLoading = true);
    base::Future<void> _select(NetworkConnectInfoM network);
    base::Future<void> _renameNetwork(NetworkConnectInfoM network);
    base::Future<void> _deleteNetwork(NetworkConnectInfoM network);
    base::Future<void> _runAction(std::function<base::Future<void>()> action);
    bool _close();
    bool _canDeleteNetwork(const std::optional<std::string>& id) const;

    // Name, else id, else "Vex Dongle Network"; an id over 12 characters as its first 6,
    // "…" and its last 4.
    static QString _displayName(const NetworkConnectInfoM& network);
    // Same length and, position by position, the same id, name and device model.
    static bool _hasSameNetworks(const HubNetworkSwitcher::Networks& a, const HubNetworkSwitcher::Networks& b);
    // The loaded list as shown: ids trimmed, blank ids left out, each id once (the first).
    static HubNetworkSwitcher::Networks _usableNetworks(const HubNetworkSwitcher::Networks& loaded);

signals:
    void changed();

private:
    void _completeNetworkLoadFailure(const std::string& message);
    std::optional<NetworkConnectInfoM> _rowNetwork(int row) const;
    std::optional<std::string> _selectedId() const;
    // A callback's failure after the busy mark is cleared.
    void _clearBusy(const base::LifetimeWatch& alive);

    HubNetworkSwitcher _inputs;
    HubNetworkSwitcherHost& _host;
    DefaultErrorText _defaultError;
    HubNetworkSwitcher::Networks _networks;
    bool _isLoadingNetworks = false;
    std::optional<QString> _loadError;
    int _loadSequence = 0;
    std::optional<HttpCancelToken> _loadCancelToken;
    bool _initialLoadStarted = false;
    bool _watchingEntrance = false;
    bool _isManaging = false;
    std::optional<std::string> _busyNetworkId;
    bool _isRunningAction = false;
    std::optional<std::string> _revealedNetworkId;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
