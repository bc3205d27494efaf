/*
 * Ties one hub view to its controller, the network port and the navigator. The constructor
 * installs callbacks and listeners and starts the work that waits for the first frame; the
 * destructor takes the callbacks and listeners back. Access codes come from the opening arguments,
 * the clipboard or the add-network sheet, and go to the controller's queue or straight to its code
 * check. Sheets are routes whose closing is awaited by coroutines; the state or the controller may
 * go during such a wait, so a coroutine that uses members afterwards checks a lifetime watch
 * first.
 */
#include "app/pages/connection/hub/widgets/start_page_state.h"

#include "app/pages/connection/connecting/connecting_page.h"
#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/pages/connection/hub/widgets/hub_add_network_sheet_model.h"
#include "app/utils/logan/logan.h"
#include "app/widgets/after_next_frame.h"
#include "app/widgets/theme/ox_app_toast.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace lumvale {

const HubPageStatusTransitionSpec HubPageStatusTransitionSpec::normal{160, 90, 8};
const HubPageStatusTransitionSpec HubPageStatusTransitionSpec::reducedMotion{0, 0, 0};

namespace {

using hub_support::nonEmpty;

// The sheets' barrier: black at 35 %.
constexpr QRgb kSheetBarrier = 0x59000000;

// Takes a value only when it is stored as exactly T, with no conversion: an int under "pageUI" is
// not accepted as a PageStatus. An absent key yields an invalid QVariant, whose type matches no T,
// so it gives nullopt as well.
template <class T>
std::optional<T> argumentOf(const QVariantMap& values, const char* key) {
    const QVariant value = values.value(QString::fromLatin1(key));
    if (value.metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return value.value<T>();
}

// Renames through the session; a refusal or a failure shows the failure toast.
base::Future<bool> renameOrToast(HubPageNetworkPort& network, const TranslationPort& texts, AppToast& toast,
                                 std::string networkId, std::string name) {
    bool renamed = false;
    try {
        const base::Future<bool> renaming = network.renameSavedNetwork(std::move(networkId), std::move(name));
        renamed = co_await renaming;
    } catch (...) {
        // Swallowed here, so the switcher gets a plain false for a refusal and for an exception
        // alike.
        renamed = false;
    }
    if (!renamed) toast.showFailure(QString::fromStdString(texts.translate("connection_renameNetworkFailed")));
    co_return renamed;
}

// Removes through the hub; a failure, an absent id or a hub gone shows the failure toast.
base::Future<bool> deleteOrToast(QPointer<HubStartController> logic, const TranslationPort& texts, AppToast& toast,
                                 std::optional<std::string> networkId) {
    // Has three outcomes: empty means the removal never ran or threw, and leads to the toast;
    // false is the hub's own answer and is passed on without a toast; true is a removal done.
    std::optional<bool> removed;
    if (networkId && logic) {
        try {
            const base::Future<bool> removing = logic->removeSavedNetwork(*networkId);
            removed = co_await removing;
        } catch (...) {
            removed.reset();
        }
    }
    if (!removed) {
        toast.showFailure(QString::fromStdString(texts.translate("connection_deleteNetworkFailed")));
        co_return false;
    }
    co_return *removed;
}

}  // namespace

// One add-network sheet: whether its code added a network, which one, the networks
// known when it opened, and its route.
struct StartPageState::AddSheetRun {
    bool added = false;
    std::optional<std::string> newNetworkId;
    std::set<std::string> knownIds;
    // Stays 0 until pushSheet() writes it. The model's callbacks are built before the push, so
    // they read the id through the shared run; a captured copy would still be 0.
    int routeId = 0;
};

StartPageState::StartPageState(StartPageServices services, HubStartController& logic, QQuickItem* view,
                               const QVariantMap& values)
    : QObject(view),
      _services(services),
      _logic(&logic),
      _view(view),
      _alerts({.logic = logic,
               .alerts = services.alerts,
               .dismisser = services.dismisser,
               .texts = services.texts,
               .removalAcknowledged = [this] { removalAcknowledged(); },
               .context = QPointer<QQuickItem>(view)}),
      _purchase({.alerts = services.alerts,
                 .texts = services.texts,
                 .toasts = services.toast,
                 .urlLauncher = services.urlLauncher}) {
    // Both callbacks hold a raw `this`, which is why the destructor empties them. They are set
    // before initializeState(), so a report made during that call already reaches this view.
    logic.onVpnStatusAlert = [this](VpnConnectStatus status) { _changAlertStyleByStatus(status); };
    logic.onClipboardAccessCode = [this](std::string code) { return _handleClipboardAccessCode(std::move(code)); };
    logic.initializeState(argumentOf<PageStatus>(values, "pageUI"));
    _scannedAccessCode = argumentOf<QString>(values, "scannedAccessCode").value_or(QString());
    if (!_scannedAccessCode.isEmpty()) logic.queueIncomingAccessCode(_scannedAccessCode);

    _networkListener = _services.network.addListener([this] { emit networksChanged(); });
    // showMyNetworksAction() depends on the running flag as well as on the networks, so a change
    // of the flag has to emit the same signal.
    connect(&logic, &HubStartController::isNetworkOperationRunningChanged, this, &StartPageState::networksChanged);
    subscribeToRoute();
    // Runs detached and may outlast this object; its own lifetime watch stops it in that case.
    base::spawn(afterFirstFrame(argumentOf<QString>(values, "clipboardAccessCode")));
}

StartPageState::~StartPageState() {
    if (_subscribed) _services.routes.unsubscribe(*this);
    if (_networkListener) _services.network.removeListener(*_networkListener);
    // Non-empty when the view goes while a switcher is still open: the coroutine that would remove
    // the listener returns early once this state is gone, so the listener, which captures `this`,
    // must be removed here.
    for (const HubPageNetworkPort::ListenerId id : _switcherListeners) _services.network.removeListener(id);
    // The controller can be destroyed before the view, which leaves the QPointer null and nothing
    // to detach.
    if (_logic) {
        _logic->onVpnStatusAlert = {};
        _logic->onClipboardAccessCode = {};
        // Other screens find the hub's controller only while a hub view exists.
        _logic->onClose();
    }
}

// Callers dereference _logic without another null test once this has returned true. The answer
// holds only until the next co_await, after which it must be asked again.
bool StartPageState::onScreen() const { return !_view.isNull() && _logic; }

// Finds the hub's own route by its controller and subscribes only when that route is a page. If it
// is a dialog or not on the stack, _subscribed stays false and the destructor skips the
// unsubscribe.
void StartPageState::subscribeToRoute() {
    for (const std::unique_ptr<Route>& route : _services.navigator.stack()) {
        if (!route->hasController() || route->controller() != _logic.data()) continue;
        if (route->kind() != RouteKind::page) return;
        _services.routes.subscribe(*this, *route);
        _subscribed = true;
        return;
    }
}

base::Future<void> StartPageState::afterFirstFrame(std::optional<QString> clipboardAccessCode) {
    // Must be taken before the first wait: afterwards `this` may be destroyed, and asking
    // _lifetime for a watch would read a dead member.
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Completer<void> drawn;
    // The lambda completes its own copy of the completer, which shares its state with the one
    // whose future is awaited below.
    runAfterNextFrame(_view ? _view->window() : nullptr, [drawn]() mutable { drawn.complete(); });
    const base::Future<void> frame = drawn.future();
    co_await frame;
    if (!alive || !onScreen()) co_return;
    if (clipboardAccessCode) hub_support::spawnDiscarding(_handleClipboardAccessCode(clipboardAccessCode->toStdString()));
    // Not awaited: the hub stays usable when the warm-up fails.
    base::spawn([](base::Future<void> warmUp) -> base::Future<void> {
        // The future comes in as a parameter and not as a capture: parameters live in the
        // coroutine's frame, while captures would go with the temporary lambda at the end of the
        // statement.
        try {
            co_await warmUp;
        } catch (...) {
            Logan::error("Hub runtime warm-up failed: " + hub_support::describeWithStack(std::current_exception()),
                         hub_support::kTag);
        }
    }(_services.network.ensureRuntimeInitialized()));
}

bool StartPageState::showMyNetworksAction() const {
    if (!_logic) return false;
    if (!_logic->isNetworkOperationRunning()) return _services.network.hasSavedNetworks();
    // While an operation runs, the network whose removal was acknowledged may still be listed and
    // must not count. With only A saved and A removed the action hides; with A and B saved, B
    // keeps it visible.
    for (const NetworkConnectInfoM& network : _services.network.localNetworks()) {
        if (network.networkId != _removedNetworkId) return true;
    }
    return false;
}

QString StartPageState::networkName() const {
    return QString::fromStdString(_services.network.selectedNetworkName().value_or(""));
}

int StartPageState::joinedNetworkCount() const { return static_cast<int>(_services.network.localNetworks().size()); }

QVariantMap StartPageState::pageTransition() const {
    // The setting is read on each call, so a change of it applies to the next transition the view
    // asks for.
    const HubPageStatusTransitionSpec& spec = _services.reducedMotion.animationsDisabled()
                                                  ? HubPageStatusTransitionSpec::reducedMotion
                                                  : HubPageStatusTransitionSpec::normal;
    return {{QStringLiteral("duration"), spec.duration},
            {QStringLiteral("reverseDuration"), spec.reverseDuration},
            {QStringLiteral("slideOffset"), spec.slideOffset}};
}

void StartPageState::menuTapped(QQuickItem* button) {
    if (!_logic) return;
    if (QQuickWindow* window = _view ? _view->window() : nullptr) {
        // Focus is dropped even if the verifying test below then keeps the menu shut. The window's
        // root item and the tapped button keep theirs.
        if (QQuickItem* focused = window->activeFocusItem();
            focused && focused != window->contentItem() && focused != button) {
            focused->setFocus(false);
        }
    }
    if (_logic->chatStatus() == ChatCodeStatus::verifying) return;
    _logic->setSideMenuOpen(true);
}

QVariantMap StartPageState::sideDrawerContent(double width) {
    if (!_services.sideDrawer) return {};
    NewRoute route = _services.sideDrawer(width);
    // A ready controller wins over a lazy one, and with neither the drawer gets a null controller.
    // The assignment destroys at once a controller still held from an earlier call, without the
    // delay that releaseSideDrawer() gives.
    _drawerController = route.controller ? std::move(route.controller)
                        : route.lazyController ? route.lazyController() : nullptr;
    // The QML engine may take ownership of a parentless QObject handed to it and garbage-collect
    // it, while the unique_ptr still owns this one.
    if (_drawerController) QQmlEngine::setObjectOwnership(_drawerController.get(), QQmlEngine::CppOwnership);
    return {{QStringLiteral("view"), route.view},
            {QStringLiteral("controller"), QVariant::fromValue(_drawerController.get())},
            {QStringLiteral("properties"), route.viewProperties}};
}

void StartPageState::releaseSideDrawer() {
    // The drawer's view may still be drawn this turn; its controller goes on the next,
    // or with this state if that comes first: the view ends as the owner tears the views
    // down, and the controller must not outlive the objects it uses, which go next.
    if (QObject* controller = _drawerController.release()) {
        controller->setParent(this);
        controller->deleteLater();
    }
}

void StartPageState::closeSideDrawer() {
    if (_logic) _logic->closeModal();
}

void StartPageState::powerToggle(int target) {
    if (!_logic) return;
    // The target is the state the user wants, not the current one. Any value other than
    // disconnected starts a connection.
    if (target == ConnectionState::disconnected) {
        Logan::behavior("button: disconnect VPN");
        hub_support::spawnDiscarding(_logic->disconnectVPNAction());
        return;
    }
    Logan::behavior("button: connect VPN - " + std::string(vpnConnectStatusName(_logic->vpnStatus())));
    hub_support::spawnDiscarding(_logic->startConnection());
}

void StartPageState::openNetworks() { hub_support::spawnDiscarding(_showNetworkSwitcher()); }

void StartPageState::purchasePlan() {
    if (_logic) _purchase.show(*_logic, QPointer<QQuickItem>(_view));
}

void StartPageState::openSpeedTest() {
    if (_services.openSpeedTest) _services.openSpeedTest();
}

void StartPageState::openDnsLeakTest() {
    if (_services.openDnsLeakTest) _services.openDnsLeakTest();
}

void StartPageState::showDnsLeakTestUnavailable() {
    if (_services.showDnsLeakTestUnavailable) _services.showDnsLeakTestUnavailable();
}

void StartPageState::showNoNetworkToast() {
    _services.toast.showWarning(QString::fromStdString(_services.texts.translate("base_noNetworkBannerTip")));
}

void StartPageState::submitCode(const QString& code) {
    hub_support::spawnDiscarding(_submitCodeWithPermissionCheck(code.toStdString()));
}

// Completes when chatCode() does and returns no verdict. A caller that needs the outcome reads it
// from the controller, as submitFromSheet() does with isAddingNetwork().
base::Future<void> StartPageState::_submitCodeWithPermissionCheck(std::string code) {
    if (!_logic) co_return;
    const base::Future<void> submitted = _logic->chatCode(QString::fromStdString(code));
    co_await submitted;
}

// Answers whether the code was taken. It is refused while the view is gone, a clipboard sheet is
// open or a network operation runs. On the code page the answer is the queue's; elsewhere true
// comes only after the add sheet, and a switcher that follows it, have closed.
base::Future<bool> StartPageState::_handleClipboardAccessCode(std::string code) {
    if (!onScreen() || _isClipboardSheetOpen || _logic->isNetworkOperationRunning()) co_return false;
    _logic->setSideMenuOpen(false);
    if (_logic->pageStatus() == PageStatus::inputCode) {
        const NetworkSessionState& session = _services.network.sessionState();
        // With a network already active or pending, the code is for an additional one, so the
        // controller enters its adding state before the code is queued.
        if (nonEmpty(session.activeNetworkId()) || nonEmpty(session.pendingNetworkId())) _logic->beginAddNetwork();
        co_return _logic->queueIncomingAccessCode(QString::fromStdString(code));
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    setClipboardSheetOpen(true);
    std::exception_ptr failure;
    try {
        const base::Future<void> sheet = _showAddNetworkAccessCodeSheet(code, true);
        co_await sheet;
    } catch (...) {
        // Kept and rethrown below, so the open flag is reset first; left set, it would make every
        // later clipboard code be refused.
        failure = std::current_exception();
    }
    if (alive) setClipboardSheetOpen(false);
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

base::Future<void> StartPageState::_showAddNetworkAccessCodeSheet(std::optional<std::string> scannedAccessCode,
                                                                  bool showNetworksAfterAdd) {
    const base::LifetimeWatch alive = _lifetime.watch();
    if (!onScreen()) co_return;
    if (_logic->pageStatus() == PageStatus::inputCode) {
        // The code page's own cells take the code: there is no sheet.
        if (nonEmpty(scannedAccessCode)) {
            // With the page status still inputCode, the handler queues the code and does not call
            // back into this function.
            const base::Future<bool> handled = _handleClipboardAccessCode(*scannedAccessCode);
            co_await handled;
        }
        co_return;
    }
    // Has to come before the sheet opens: isAddingNetwork() is how submitFromSheet() tells a
    // failed code from an accepted one, and how a sheet closed without success is recognised
    // below.
    _logic->beginAddNetwork(true);
    auto run = std::make_shared<AddSheetRun>();
    for (const NetworkConnectInfoM& network : _services.network.localNetworks()) {
        if (network.networkId) run->knownIds.insert(*network.networkId);
    }
    auto model = std::make_unique<HubAddNetworkSheetModel>(
        _logic.data(), QString::fromStdString(scannedAccessCode.value_or("")),
        [this, alive, run](QString code) {
            if (alive) base::spawn(submitFromSheet(std::move(code), run));
        },
        [this, alive, run] {
            // Removing the route completes the future awaited below, so the model's own close
            // takes the same path as a tap outside.
            if (alive) _services.navigator.removeRoute(run->routeId);
        });
    // Closed by a tap outside, by its own close, or by the added network: the route's
    // result completes in every case, once.
    const base::Future<QVariant> closed = pushSheet(QStringLiteral("HubAddNetworkSheet"), std::move(model), run->routeId);
    co_await closed;
    if (!alive || !onScreen()) co_return;
    // Closed without adding: the connected page comes back with its status.
    if (_logic->isAddingNetwork()) _logic->cancelAddNetwork();
    if (!run->added) co_return;
    // Awaited before the switcher opens, because the switcher is built from the port's list at
    // that moment. If the refresh throws, the exception leaves this coroutine and no switcher is
    // shown.
    const base::Future<bool> refreshed = _services.network.refreshJoinedMemberships(true);
    co_await refreshed;
    // Asked again because the refresh was another wait, during which the view may have gone.
    if (!showNetworksAfterAdd || !alive || !onScreen()) co_return;
    const base::Future<void> networks = _showNetworkSwitcher(run->newNetworkId);
    co_await networks;
}

base::Future<void> StartPageState::submitFromSheet(QString code, std::shared_ptr<AddSheetRun> run) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> submitted = _submitCodeWithPermissionCheck(code.toStdString());
    co_await submitted;
    // The sheet may have been closed, or the view gone, while the code was checked.
    if (!alive || !onScreen() || !routeOnStack(run->routeId)) co_return;
    // Still adding: the code failed and the panel shows why; the sheet stays.
    if (_logic->isAddingNetwork()) co_return;
    // Set before removeRoute() below: that call completes the future
    // _showAddNetworkAccessCodeSheet() waits on, and the code after that wait reads this flag and
    // the new id.
    run->added = true;
    // The first id missing from the opening snapshot is the new network: known {a, b} against a
    // list of {a, b, c} gives c. If the code led to a network already known, the id stays empty
    // and the switcher has none to reveal.
    for (const NetworkConnectInfoM& network : _services.network.localNetworks()) {
        if (network.networkId && !run->knownIds.count(*network.networkId)) {
            run->newNetworkId = network.networkId;
            break;
        }
    }
    _services.navigator.removeRoute(run->routeId);
}

base::Future<void> StartPageState::_showNetworkSwitcher(std::optional<std::string> revealNetworkId) {
    if (!onScreen() || _logic->isNetworkOperationRunning()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // A shared cell, because the callbacks in the inputs need the sheet before it exists:
    // switcherInputs() runs as an argument of the sheet's constructor, and the cell is filled
    // right afterwards.
    auto shown = std::make_shared<QPointer<HubNetworkSwitcherLogic>>();
    const TranslationPort& texts = _services.texts;
    auto sheet = std::make_unique<HubNetworkSwitcherLogic>(
        switcherInputs(revealNetworkId, shown), _services.switcherHost,
        [&texts] { return QString::fromStdString(texts.translate("connection_networkErrorTip")); });
    *shown = sheet.get();
    // The sheet follows every change of the networks and the session while it shows.
    const HubPageNetworkPort::ListenerId listener =
        _services.network.addListener([this, shown, revealNetworkId] {
            // The cell turns null when the sheet is destroyed, which can happen before the
            // listener is removed below.
            if (*shown) (*shown)->setInputs(switcherInputs(revealNetworkId, shown));
        });
    // Recorded so that the destructor can remove the listener if the view goes first.
    _switcherListeners.insert(listener);
    const base::Future<QVariant> closed = _services.navigator.push(NavigatorNetworkSwitcherHost::route(std::move(sheet)));
    co_await closed;
    // In that case the destructor has removed the listener, and _services and the set must not be
    // touched.
    if (!alive) co_return;
    _services.network.removeListener(listener);
    _switcherListeners.erase(listener);
}

base::Future<void> StartPageState::enterAccessCodeFromSwitcher(std::shared_ptr<QPointer<HubNetworkSwitcherLogic>> sheet) {
    if (!onScreen()) co_return;
    // On the code page its own cells take the code.
    if (_logic->pageStatus() == PageStatus::inputCode) {
        // The cell holds null if the sheet has gone meanwhile. The host also declines when another
        // route lies above the sheet, and the sheet then stays.
        if (*sheet) _services.switcherHost.close(**sheet);
        co_return;
    }
    // The switcher is not closed first: the add sheet goes on top of it, and the switcher's
    // listener passes the changed networks to it.
    const base::Future<void> added = _showAddNetworkAccessCodeSheet(std::nullopt);
    co_await added;
}

// Builds a complete new set of inputs on each call. The values are read from the port at that
// moment, so a later change reaches the sheet only through another call, which the listener in
// _showNetworkSwitcher() makes.
HubNetworkSwitcher StartPageState::switcherInputs(const std::optional<std::string>& revealNetworkId,
                                                  std::shared_ptr<QPointer<HubNetworkSwitcherLogic>> sheet) {
    HubPageNetworkPort& network = _services.network;
    QPointer<HubStartController> logic = _logic;
    HubNetworkSwitcher inputs{
        .networks = network.localNetworks(),
        .activeNetworkId = network.activeNetworkId(),
        .selectedNetworkId = network.selectedNetworkId(),
        .revealNetworkId = revealNetworkId,
        .canRemoveCurrentNetwork = network.canRemoveCurrentNetwork(),
        .isInputCodePage = logic && logic->pageStatus() == PageStatus::inputCode,
    };
    inputs.onSwitchNetwork = [logic](std::string networkId) {
        // The controller is captured as a QPointer, so a switch asked after it is gone answers
        // false instead of calling into it.
        return logic ? logic->switchNetwork(std::move(networkId)) : base::Future<bool>::value(false);
    };
    // The callbacks only start coroutines that own their arguments: a callback is
    // replaced with the sheet's inputs while what it started may still wait.
    inputs.onEnterAccessCode = [this, alive = _lifetime.watch(), sheet] {
        return alive ? enterAccessCodeFromSwitcher(sheet) : base::completed();
    };
    inputs.loadNetworks = [&network](HttpCancelToken cancelToken) {
        // This callback and the two below capture the services by reference and not through
        // `this`. They keep working when the state is gone, but the services must outlive the
        // sheet.
        return network.loadJoinedMemberships(std::move(cancelToken));
    };
    inputs.onRenameNetwork = [&network, &texts = _services.texts, &toast = _services.toast](NetworkConnectInfoM renamed,
                                                                                          std::string name) {
        // A network without an id is passed on with an empty one, so the answer is left to the
        // session; deleteOrToast() tests for the absent id itself.
        return renameOrToast(network, texts, toast, renamed.networkId.value_or(""), std::move(name));
    };
    inputs.onDeleteNetwork = [logic, &texts = _services.texts, &toast = _services.toast](NetworkConnectInfoM removed) {
        return deleteOrToast(logic, texts, toast, removed.networkId);
    };
    return inputs;
}

base::Future<QVariant> StartPageState::pushSheet(const QString& view, std::unique_ptr<QObject> model, int& routeId) {
    NewRoute route{.name = view,
                   .view = view,
                   .kind = RouteKind::dialog,
                   .barrierColor = QColor::fromRgba(kSheetBarrier),
                   .barrierDismissible = true};
    route.controller = std::move(model);
    base::Future<QVariant> closed = _services.navigator.push(std::move(route));
    // The new route is on top directly after the push, so its id must be read before anything else
    // is pushed. It is written before the caller starts to wait, in time for the sheet's
    // callbacks.
    routeId = _services.navigator.top()->id();
    return closed;
}

// Compares ids and not pointers, since the route may have been destroyed while a coroutine waited.
bool StartPageState::routeOnStack(int routeId) const {
    for (const std::unique_ptr<Route>& route : _services.navigator.stack()) {
        if (route->id() == routeId) return true;
    }
    return false;
}

void StartPageState::removalAcknowledged() {
    // One rebuild: the switcher starts afresh without the removed network.
    _removedNetworkId = _services.network.activeNetworkId();
    // The removed id is stored before either signal goes out, because showMyNetworksAction() reads
    // it when networksChanged makes the view ask again.
    ++_statusViewGeneration;
    emit statusViewGenerationChanged();
    emit networksChanged();
}

void StartPageState::setClipboardSheetOpen(bool open) {
    // A repeated value emits nothing, so the view is told only of real changes.
    if (_isClipboardSheetOpen == open) return;
    _isClipboardSheetOpen = open;
    emit isClipboardSheetOpenChanged();
}

// This and didPopNext() depend on the subscription made in subscribeToRoute(): they tell the
// controller when another route covers the hub's page and when the page shows again.
void StartPageState::didPushNext() {
    if (_logic) _logic->onHubPageCovered();
}

void StartPageState::didPopNext() {
    if (_logic) _logic->onHubPageRevealed();
}

}  // namespace lumvale
