#pragma once
// The application object: it hides the main window to the tray instead of closing it,
// runs the tray and the exit from it, reacts to the application's lifecycle, keeps the
// window title and the texts' language with the chosen language, tells the controller
// of the host's connectivity of every route, and schedules the clipboard invitation
// checks.
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/controller/app_setting_controller.h"
#include "app/desktop/desktop_exit_coordinator.h"
#include "app/pages/connection/join/clipboard_access_code_check.h"
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/app_navigator.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "engine/plugins/tray_plugin.h"
#include "engine/plugins/window_manager_plugin.h"

#include <QObject>
#include <QString>
#include <QTranslator>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class HubAppLifecycle;

// Thread rule: UI thread. The tray set-up runs once, from construction; window and tray
// actions that come earlier wait for it. The exit runs once per process. Not
// guaranteed: a hidden window draws no frame, so a clipboard check scheduled then waits
// until the window shows.
class App : public QObject, public engine::TrayListener {
    Q_OBJECT

public:
    static constexpr const char* kTrayIconAsset = "asset/tray_icon/tray_icon.ico";
    // How long the exit waits for the log to close: a stuck writer must not keep a hidden
    // process alive.
    static constexpr base::Duration kLogDisposeLimit{5000};

    // What the application object uses; each outlives it.
    struct Services {
        // The main window, for its title; the plug-in for the rest. Null: none.
        QWindow* window = nullptr;
        engine::WindowManagerPlugin* windowManager = nullptr;
        // Null: the host has no tray facility, which acts as a failed tray set-up.
        engine::TrayPlugin* tray = nullptr;
        // The tray icon's file, beside the host program.
        QString trayIconPath;
        AppLifecycle& lifecycle;
        AppNavigator& navigator;
        const TranslationLibrary& texts;
        CurrentLanguage& language;
        AppSettingController& appSetting;
        DesktopExitCoordinator& exit;
        base::Clock& clock;
        // The tunnel's hint that the application came to the front.
        std::function<void()> foregroundNetworkHint;
        // The network controller's check for a network the cloud removed.
        std::function<base::Future<void>()> removeByWebNotEvent;
        // The connectivity controller: a fresh check, and the route now shown.
        std::function<void()> refreshConnectivity;
        std::function<void(const std::string& route)> routeChanged;
        // Stops the tunnel for the exit.
        std::function<base::Future<void>()> stopVpn;
        // The log: flushed when the application goes to the background, closed at the exit.
        std::function<base::Future<void>()> flushLog;
        std::function<base::Future<void>()> disposeLog;
        // Runs a task after the window's next frame.
        std::function<void(std::function<void()>)> afterNextFrame;
        // Ends the event loop with the process's exit code.
        std::function<void(int)> endProcess;
        // Builds the clipboard check (the connection tools' coordinator); empty: none.
        ClipboardAccessCodeCheckFactory makeClipboardCheck;
        // The clipboard confirmation dialog; its flag is true for the join wording.
        std::function<base::Future<bool>(bool joinWording)> showClipboardConfirmation;
    };

    explicit App(Services services, QObject* parent = nullptr);
    ~App() override;

    // The tray set-up, running or done.
    base::Future<void> desktopInitialization() const { return _desktopInitialization; }
    bool trayReady() const { return _trayReady; }

    void didChangeAppLifecycleState(AppLifecycleState::Value state);
    // The window's close button (closing is refused); completes when it has been handled.
    base::Future<void> onWindowClose();

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

    // The hooks the clipboard check is built with.
    ClipboardAccessCodeHooks clipboardHooks();

private:
    base::Future<void> _initializeDesktopWindowAndTray();
    base::Future<void> _initDesktopWindowAndTray();
    base::Future<void> _waitForDesktopInitialization();
    base::Future<void> _hideMainWindowToTray();
    base::Future<void> _showMainWindow();
    void _notifyHubAppEnteredBackground();
    void _notifyHubAppBecameForeground();
    base::Future<void> _exitApplicationFromTray();
    base::Future<void> _cleanUpForExit();
    void _scheduleClipboardAccessCodeCheck(std::optional<std::string> route = std::nullopt);
    void _checkClipboardAfterInitialRoute(const std::string& route);
    base::Future<bool> _confirmClipboardInvitation();
    // The hub route's controller while that route is on the stack.
    HubAppLifecycle* _hub() const;
    void _followLanguage();
    void _onStackChanged();

    Services _services;
    base::Future<void> _desktopInitialization;
    bool _trayReady = false;
    bool _initialRouteClipboardCheckDone = false;
    // The menu's entries by the ids the tray gave them.
    std::map<int, std::string> _menuKeys;
    std::unique_ptr<ClipboardAccessCodeCheck> _clipboardCheck;
    QString _lastRoute;
    // Qt's own texts (its dialogs' buttons) in the current language.
    QTranslator _qtTexts;
    // Work that outlives the object does nothing.
    base::Lifetime _lifetime;
};

}  // namespace lumvale
