#pragma once
// The hub view's own state and actions (`_StartPageState`): it sets the controller's
// two callbacks while it lives, starts the controller for the route's arguments, tells
// it when a page route covers the hub or uncovers it, takes access codes from the
// clipboard, opens the add-network and My Networks sheets as dialog routes, raises the
// status alerts and the purchase flow, and holds the page switcher's key. It owns no
// connection logic: every action goes to the controller or the network port.
//
// Thread rule: UI thread only. The view owns it (its QObject parent) and it goes with
// the view; every step after a wait checks that it is still there before it touches
// the view or opens a dialog. Not guaranteed: that a sheet or alert it opened closes
// when the view goes; they are routes of the navigator and close with it.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/hub/services/hub_page_network_port.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/widgets/hub_network_switcher_route.h"
#include "app/pages/connection/hub/widgets/hub_purchase_plan_flow.h"
#include "app/pages/connection/hub/widgets/hub_status_alert_presenter.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/reduced_motion.h"
#include "app/widgets/route_aware_observer.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

class AppToast;

// The timing of a page change: the incoming page's fade and slide, the outgoing page's fade.
struct HubPageStatusTransitionSpec {
    int duration;         // ms
    int reverseDuration;  // ms
    int slideOffset;      // px

    static const HubPageStatusTransitionSpec normal;
    static const HubPageStatusTransitionSpec reducedMotion;
};

// What the view uses of the application, handed over by the owner; all outlive the view.
struct StartPageServices {
    HubPageNetworkPort& network;
    AppNavigator& navigator;
    HubPageRouteObserver& routes;
    OxAlertDialog& alerts;
    ConnectionTestPopupDismisser& dismisser;
    const TranslationPort& texts;
    AppToast& toast;
    const ReducedMotion& reducedMotion;
    // Where the My Networks sheet shows and asks its dialogs.
    HubNetworkSwitcherHost& switcherHost;
    // What the "/sideSlidePage" row builds for a drawer `width` wide: its view and controller.
    std::function<NewRoute(double width)> sideDrawer;
    // Null: the host has no URL launcher.
    engine::UrlLauncherPlugin* urlLauncher = nullptr;
    // The connected page's test action; empty: the page offers it without effect.
    std::function<void()> openSpeedTest;
    // The DNS-leak test's popup (which checks by itself whether the test may run) and
    // its refusal toast, handed to the connected page, which offers neither.
    std::function<void()> openDnsLeakTest;
    std::function<void()> showDnsLeakTestUnavailable;
};

class StartPageState : public QObject, public RouteAware {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by StartBinding for the hub's view")
    Q_PROPERTY(QObject* logic READ logicObject CONSTANT)
    Q_PROPERTY(int statusViewGeneration READ statusViewGeneration NOTIFY statusViewGenerationChanged)
    Q_PROPERTY(QString removedNetworkId READ removedNetworkId NOTIFY statusViewGenerationChanged)
    Q_PROPERTY(bool isClipboardSheetOpen READ isClipboardSheetOpen NOTIFY isClipboardSheetOpenChanged)
    // The code page's My Networks button, the connected page's network name and count.
    Q_PROPERTY(bool showMyNetworksAction READ showMyNetworksAction NOTIFY networksChanged)
    Q_PROPERTY(QString networkName READ networkName NOTIFY networksChanged)
    Q_PROPERTY(int joinedNetworkCount READ joinedNetworkCount NOTIFY networksChanged)
    // The route's "scannedAccessCode" for the code page's panel; "" without one.
    Q_PROPERTY(QString scannedAccessCode READ scannedAccessCode CONSTANT)

public:
    // `values`: the route's arguments as the route table read them ("pageUI",
    // "scannedAccessCode", "clipboardAccessCode"). Runs the view's start steps.
    StartPageState(StartPageServices services, HubStartController& logic, QQuickItem* view, const QVariantMap& values);
    ~StartPageState() override;
    StartPageState(const StartPageState&) = delete;
    StartPageState& operator=(const StartPageState&) = delete;

    QObject* logicObject() const { return _logic.data(); }
    int statusViewGeneration() const { return _statusViewGeneration; }
    QString removedNetworkId() const { return QString::fromStdString(_removedNetworkId.value_or("")); }
    bool isClipboardSheetOpen() const { return _isClipboardSheetOpen; }
    bool showMyNetworksAction() const;
    QString networkName() const;
    int joinedNetworkCount() const;
    QString scannedAccessCode() const { return _scannedAccessCode; }
    HubVpnAlertKind alertKind() const { return _alerts.alertKind(); }

    // The page switcher's timing now: the reduced-motion one when the platform asks
    // for it. As a map of "duration", "reverseDuration" and "slideOffset".
    Q_INVOKABLE QVariantMap pageTransition() const;
    // The menu button (`button`): drops the keyboard focus in the view, then opens the
    // drawer unless a code is being verified. A keyboard on the button itself (it was
    // pressed by a key) stays, so the drawer gives it back there when it closes.
    Q_INVOKABLE void menuTapped(QQuickItem* button = nullptr);
    // The side drawer's content for a panel `width` wide: "view" (the view's type),
    // "controller" and "properties"; the controller lives until `releaseSideDrawer`, and
    // a turn longer at most, never longer than this state.
    Q_INVOKABLE QVariantMap sideDrawerContent(double width);
    Q_INVOKABLE void releaseSideDrawer();
    // The drawer was dismissed by a tap outside it.
    Q_INVOKABLE void closeSideDrawer();
    // The connected page's actions.
    Q_INVOKABLE void powerToggle(int target);
    Q_INVOKABLE void openNetworks();
    Q_INVOKABLE void purchasePlan();
    Q_INVOKABLE void showNoNetworkToast();
    Q_INVOKABLE void openSpeedTest();
    Q_INVOKABLE void openDnsLeakTest();
    Q_INVOKABLE void showDnsLeakTestUnavailable();
    // The code page's submit.
    Q_INVOKABLE void submitCode(const QString& code);

    // The controller's `onClipboardAccessCode`: false when refused.
    base::Future<bool> _handleClipboardAccessCode(std::string code);
    // Completes when the sheet has closed and its follow-up is done.
    base::Future<void> _showAddNetworkAccessCodeSheet(std::optional<std::string> scannedAccessCode,
                                                      bool showNetworksAfterAdd = false);
    // Completes when the My Networks sheet closes.
    base::Future<void> _showNetworkSwitcher(std::optional<std::string> revealNetworkId = std::nullopt);
    base::Future<void> _submitCodeWithPermissionCheck(std::string code);
    // The status-alert presenter, as the controller calls it.
    void _changAlertStyleByStatus(VpnConnectStatus status) { _alerts._changAlertStyleByStatus(status); }

    // HubPageRouteObserver: a page route above the hub was pushed or popped.
    void didPushNext() override;
    void didPopNext() override;

signals:
    void statusViewGenerationChanged();
    void isClipboardSheetOpenChanged();
    void networksChanged();

private:
    bool onScreen() const;
    void subscribeToRoute();
    base::Future<void> afterFirstFrame(std::optional<QString> clipboardAccessCode);
    void removalAcknowledged();
    void setClipboardSheetOpen(bool open);
    // The dialog route of a sheet, its view given `model` as controller.
    base::Future<QVariant> pushSheet(const QString& view, std::unique_ptr<QObject> model, int& routeId);
    bool routeOnStack(int routeId) const;
    // The My Networks sheet's inputs as the session is now; `sheet` is the sheet they are for.
    HubNetworkSwitcher switcherInputs(const std::optional<std::string>& revealNetworkId,
                                      std::shared_ptr<QPointer<HubNetworkSwitcherLogic>> sheet);
    base::Future<void> enterAccessCodeFromSwitcher(std::shared_ptr<QPointer<HubNetworkSwitcherLogic>> sheet);
    struct AddSheetRun;
    base::Future<void> submitFromSheet(QString code, std::shared_ptr<AddSheetRun> run);

    StartPageServices _services;
    QPointer<HubStartController> _logic;
    QPointer<QQuickItem> _view;
    HubStatusAlertPresenter _alerts;
    HubPurchasePlanFlow _purchase;
    QString _scannedAccessCode;
    int _statusViewGeneration = 0;
    std::optional<std::string> _removedNetworkId;
    bool _isClipboardSheetOpen = false;
    bool _subscribed = false;
    std::optional<HubPageNetworkPort::ListenerId> _networkListener;
    std::unique_ptr<QObject> _drawerController;
    // The open My Networks sheets' listeners of the session, removed when each closes.
    std::set<HubPageNetworkPort::ListenerId> _switcherListeners;
    QMetaObject::Connection _operationConnection;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
