/*
 * Connects window, tray, lifecycle, route and language events to the work they cause. The
 * constructor hooks up the listeners and starts the tray set-up; hiding and showing the window
 * both wait for it to end, and hiding goes on only if it succeeded. Showing the window, resuming
 * and the first suitable route all lead to the same clipboard check, run after the next frame.
 * Coroutines that touch the object after a wait first test a lifetime watch taken before it.
 */
#include "app/provider/app.h"

#include "app/pages/connection/clipboard_access_code/clipboard_access_code_coordinator.h"
#include "app/pages/connection/hub/hub_app_lifecycle.h"
#include "app/pages/connection/hub/logic.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/combinators.h"

#include <QLibraryInfo>
#include <QLocale>

namespace lumvale {

namespace {

constexpr char kDesktopTag[] = "DesktopLifecycle";
constexpr char kClipboardTag[] = "ClipboardAccessCode";
constexpr char kOpenKey[] = "open";
constexpr char kCloseKey[] = "close";

base::Future<void> nothing() { co_return; }

std::string stackNow() { return CrashReporter::currentStack().value_or("stack unavailable"); }

// "<what> failed errorType=<type> stack=<stack>", an error record of the desktop lifecycle.
void logDesktopFailure(std::string_view what, std::exception_ptr error, const std::string& stack) {
    Logan::error(std::string(what) + " failed errorType=" + LoganErrorSummary::typeName(error) + " stack=" + stack,
                 std::string(kDesktopTag), true);
}

// The tray menu: open, a separator, exit; the keys of its entries, none for the separator.
struct TrayEntry {
    const char* key;
    const char* label;
};
constexpr TrayEntry kTrayMenu[] = {{kOpenKey, "tray_open"}, {nullptr, nullptr}, {kCloseKey, "tray_exitApp"}};

}  // namespace

App::App(Services services, QObject* parent) : QObject(parent), _services(std::move(services)) {
    connect(&_services.lifecycle, &AppLifecycle::stateChanged, this, &App::didChangeAppLifecycleState);
    if (_services.windowManager) _services.windowManager->setCloseListener([this] { base::spawn(onWindowClose()); });
    connect(&_services.navigator, &AppNavigator::stackChanged, this, &App::_onStackChanged);
    connect(&_services.appSetting, &AppSettingController::languageChanged, this, &App::_followLanguage);
    // Runs before the tray set-up starts, since the menu labels are resolved during that set-up
    // and a later language change does not rebuild them.
    _followLanguage();
    if (_services.makeClipboardCheck) _clipboardCheck = _services.makeClipboardCheck(clipboardHooks());
    if (_services.tray) _services.tray->setListener(this);
    _desktopInitialization = _initializeDesktopWindowAndTray();
}

App::~App() {
    // The window plug-in and the tray outlive this object and would call into it, so both are
    // detached here. The lifetime is the last member declared and so the first destroyed, which
    // turns the watches false before the other members go.
    if (_services.windowManager) _services.windowManager->setCloseListener({});
    if (_services.tray) _services.tray->setListener(nullptr);
}

base::Future<void> App::_initializeDesktopWindowAndTray() {
    const auto alive = _lifetime.watch();
    try {
        const base::Future<void> done = _initDesktopWindowAndTray();
        co_await done;
        // The watch lives in the coroutine's frame, so it can be read even when the object is
        // gone. A set-up that was cut short by the object's end also returns normally, hence the
        // test before the member is written.
        if (alive) _trayReady = true;
    } catch (...) {
        logDesktopFailure("desktop tray initialization", std::current_exception(), stackNow());
    }
}

base::Future<void> App::_initDesktopWindowAndTray() {
    if (_services.windowManager) _services.windowManager->setPreventClose(true);
    engine::TrayPlugin* tray = _services.tray;
    // Thrown so that a missing tray takes the same path as a failed one: the caller logs it and
    // the tray stays not ready.
    if (!tray) throw std::runtime_error("the host has no tray facility");
    const TranslationLibrary& texts = _services.texts;
    const auto alive = _lifetime.watch();
    const base::Future<void> iconSet = tray->setIcon(_services.trayIconPath.toStdString());
    co_await iconSet;
    // The tooltip is the English title; the menu keeps the language of this moment.
    if (!alive) co_return;
    const base::Future<void> toolTipSet = tray->setToolTip(texts.resolveAppTitle().toStdString());
    co_await toolTipSet;
    if (!alive) co_return;
    std::vector<engine::TrayPlugin::MenuItem> items;
    for (const TrayEntry& entry : kTrayMenu) {
        items.push_back(entry.key ? engine::TrayPlugin::MenuItem{.label = texts.translateUtf8(entry.label)}
                                  : engine::TrayPlugin::MenuItem{.separator = true, .enabled = false});
    }
    const base::Future<std::vector<int>> menuSet = tray->setContextMenu(std::move(items));
    const std::vector<int> ids = co_await menuSet;
    if (!alive) co_return;
    // The ids are matched to the entries by position. With ids 7, 8, 9 the map gets 7 for open and
    // 9 for close, while the separator's 8 is left out; the double bound covers a list of another
    // length.
    for (std::size_t i = 0; i < ids.size() && i < std::size(kTrayMenu); ++i) {
        if (kTrayMenu[i].key) _menuKeys[ids[i]] = kTrayMenu[i].key;
    }
}

// The set-up never fails: its failure is logged and leaves the tray not ready.
base::Future<void> App::_waitForDesktopInitialization() {
    // The test for a valid future covers a call that arrives before the constructor's last
    // statement has assigned it; there is then nothing to wait for.
    const base::Future<void> initialization = _desktopInitialization;
    if (initialization.isValid()) co_await initialization;
}

base::Future<void> App::onWindowClose() { return _hideMainWindowToTray(); }

base::Future<void> App::_hideMainWindowToTray() {
    const auto alive = _lifetime.watch();
    const base::Future<void> initialized = _waitForDesktopInitialization();
    co_await initialized;
    // Without a ready tray the window stays visible, because no icon would be there to bring it
    // back.
    if (!alive || !_trayReady) co_return;
    _notifyHubAppEnteredBackground();
    if (engine::WindowManagerPlugin* window = _services.windowManager) {
        window->hide();
        window->setSkipTaskbar(true);
    }
}

base::Future<void> App::_showMainWindow() {
    const auto alive = _lifetime.watch();
    const base::Future<void> initialized = _waitForDesktopInitialization();
    co_await initialized;
    // Unlike hiding, showing does not ask whether the tray is ready: a failed set-up must not keep
    // the window away from the user.
    if (!alive) co_return;
    if (engine::WindowManagerPlugin* window = _services.windowManager) {
        window->setSkipTaskbar(false);
        window->show();
        window->focus();
    }
    _notifyHubAppBecameForeground();
    // Comes after the window is shown, because the check waits for a frame and a hidden window
    // draws none.
    _scheduleClipboardAccessCodeCheck();
}

HubAppLifecycle* App::_hub() const {
    // Yields null both when the hub has no controller on the stack and when the controller found
    // does not implement the lifecycle interface, so callers test one pointer for both cases.
    return dynamic_cast<HubAppLifecycle*>(_services.navigator.findController(QString::fromLatin1(kStartLogicRegistration)));
}

void App::_notifyHubAppEnteredBackground() {
    if (HubAppLifecycle* hub = _hub()) hub->onAppEnteredBackground();
}

void App::_notifyHubAppBecameForeground() {
    // Sent before the hub is looked up, so the tunnel gets its hint on any route.
    if (_services.foregroundNetworkHint) _services.foregroundNetworkHint();
    if (HubAppLifecycle* hub = _hub()) hub->onAppBecameForeground();
}

void App::onTrayIconMouseDown() { base::spawn(_showMainWindow()); }

void App::onTrayIconRightMouseDown() {
    if (_services.tray) _services.tray->popUpContextMenu();
}

void App::onTrayMenuItemClick(int id) {
    const auto entry = _menuKeys.find(id);
    // Ids that were never mapped end here, such as the separator's or a click that comes before
    // the menu's ids are stored.
    if (entry == _menuKeys.end()) return;
    if (entry->second == kOpenKey) base::spawn(_showMainWindow());
    if (entry->second == kCloseKey) base::spawn(_exitApplicationFromTray());
}

base::Future<void> App::_exitApplicationFromTray() {
    // The coordinator runs the sequence once; a second request joins the first.
    return _services.exit.runWithCleanup(
        [stop = _services.stopVpn] { return stop(); },
        // Past the application object's end the process is ending anyway.
        [this, alive = _lifetime.watch()] { return alive ? _cleanUpForExit() : nothing(); },
        &DesktopExitCoordinator::logCleanupFailure);
}

// Reads everything it needs before its first wait: the process ends at its end.
base::Future<void> App::_cleanUpForExit() {
    engine::TrayPlugin* tray = _services.tray;
    engine::WindowManagerPlugin* window = _services.windowManager;
    const auto disposeLog = _services.disposeLog;
    const auto endProcess = _services.endProcess;
    base::Clock& clock = _services.clock;
    if (tray) {
        // Detached before the tray is destroyed, so that no click can start another action while
        // the exit waits.
        tray->setListener(nullptr);
        try {
            const base::Future<void> destroyed = tray->destroy();
            co_await destroyed;
        } catch (...) {
            logDesktopFailure("desktop tray cleanup", std::current_exception(), stackNow());
        }
    }
    // Lifted whether or not the tray could be destroyed, so the window no longer refuses to close
    // while the process ends.
    if (window) window->setPreventClose(false);
    try {
        const base::Future<void> closed = base::timeout(disposeLog(), kLogDisposeLimit, clock);
        co_await closed;
    } catch (...) {
        // A log that cannot close in time loses its last records; the process still ends.
    }
    endProcess(0);
}

void App::didChangeAppLifecycleState(AppLifecycleState::Value state) {
    switch (state) {
        case AppLifecycleState::paused:
        case AppLifecycleState::hidden:
        case AppLifecycleState::detached:
            // The log is written out here because the process may be ended in the background
            // without another call. This hook is not tested for being empty, so it must be set.
            base::spawn(_services.flushLog());
            break;
        case AppLifecycleState::resumed:
            if (_services.foregroundNetworkHint) _services.foregroundNetworkHint();
            if (_services.removeByWebNotEvent) base::spawn(_services.removeByWebNotEvent());
            if (_services.refreshConnectivity) _services.refreshConnectivity();
            _scheduleClipboardAccessCodeCheck();
            break;
        case AppLifecycleState::inactive:
            break;
    }
}

void App::_onStackChanged() {
    const QString route = _services.navigator.currentName();
    // A stack change that leaves the same route name on top is not reported again.
    if (route == _lastRoute) return;
    _lastRoute = route;
    const std::string name = route.toStdString();
    if (_services.routeChanged) _services.routeChanged(name);
    _checkClipboardAfterInitialRoute(name);
}

void App::_checkClipboardAfterInitialRoute(const std::string& route) {
    if (!shouldCheckClipboardForInitialRoute(QString::fromStdString(route), _initialRouteClipboardCheckDone,
                                             QString::fromLatin1(ClipboardAccessCodeCoordinator::kSplashRoute))) {
        return;
    }
    // Set before the check is scheduled, so a second route change ahead of the next frame cannot
    // schedule another initial check. Later checks come from resuming or from showing the window.
    _initialRouteClipboardCheckDone = true;
    _scheduleClipboardAccessCodeCheck(route);
}

void App::_scheduleClipboardAccessCodeCheck(std::optional<std::string> route) {
    if (!_clipboardCheck || !_services.afterNextFrame) return;
    _services.afterNextFrame([this, alive = _lifetime.watch(), route = std::move(route)] {
        if (!alive) return;
        // A route passed in is the one checked, even if the stack has changed by the time the
        // frame comes. Without one, the current name is read at that moment and not when the check
        // was scheduled.
        base::spawn(_clipboardCheck->check(route.value_or(_services.navigator.currentName().toStdString())));
    });
}

ClipboardAccessCodeHooks App::clipboardHooks() {
    return ClipboardAccessCodeHooks{
        .confirmInvitation = [this, alive = _lifetime.watch()] {
            // The hook can be called after the object has ended; it then answers with a refusal
            // and opens no dialog.
            return alive ? _confirmClipboardInvitation() : base::Future<bool>::value(false);
        },
        .log = [](const std::string& event) { Logan::code("clipboard invitation " + event, true, kClipboardTag); },
        .error =
            [](std::exception_ptr error, const std::string& stack) {
                Logan::error("clipboard invitation handling failed errorType=" + LoganErrorSummary::typeName(error) +
                                 " stack=" + stack,
                             std::string(kClipboardTag), true);
            },
    };
}

base::Future<bool> App::_confirmClipboardInvitation() {
    // With no dialog to show, or no route to show it over, the invitation counts as refused.
    if (!_services.showClipboardConfirmation || !_services.navigator.top()) co_return false;
    const HubAppLifecycle* hub = _hub();
    // The join wording is also used when the hub is not on the stack, since there is then no page
    // status to go by.
    const bool joinWording = !hub || hub->pageStatus() == PageStatus::inputCode;
    const auto alive = _lifetime.watch();
    const base::Future<bool> answer = _services.showClipboardConfirmation(joinWording);
    const bool confirmed = co_await answer;
    co_return alive && confirmed;
}

void App::_followLanguage() {
    const std::optional<QLocale> locale = _services.appSetting.locale();
    _services.language.setLanguage(locale ? locale->name() : QStringLiteral("en"));
    if (_services.window) _services.window->setTitle(_services.texts.resolveAppTitle(_services.language.code()));
    // The translator is taken out before it is reloaded and put back only if the new file loads.
    // For a language without such a file Qt therefore shows its built-in texts and not those of
    // the previous language.
    QCoreApplication::removeTranslator(&_qtTexts);
    if (_qtTexts.load(QLocale(_services.language.code()), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&_qtTexts);
    }
}

}  // namespace lumvale
