#pragma once
// The shared view objects that the application's owner builds over the host's QML
// engine and window, in build order (declaration order; teardown runs the other way).
#include "app/common/langs/qml_translations.h"
#include "app/routes/app_router.h"
#include "app/theme/base_color.h"
#include "app/theme/system_brightness_platform.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/base_button.h"
#include "app/widgets/base_text_style.h"
#include "app/widgets/camera_permission_platform.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/log_shortcut_scope.h"
#include "app/widgets/permission_util.h"
#include "app/widgets/navigator_port.h"
#include "app/widgets/route_aware_observer.h"
#include "app/widgets/snack_bar_messenger.h"
#include "app/widgets/system_navigation_bar_overlay_observer.h"
#include "app/widgets/ui_router.h"
#include "app/widgets/theme/ox_action_sheet.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "app/widgets/view_clock.h"
#include "app/widgets/window_lifecycle_source.h"
#include "app/widgets/window_manager.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace lumvale {

// Builds the objects and gives the engine those that views use as singletons (the kit's
// UIColor, UITextStyles and UIButtonStyles, ThemeController, BaseColor, VantoButtonStyle,
// PermissionUtil, AppLifecycle, AppNavigator, AppToast, ViewClock, WindowManager, BaseTextStyle, SnackBar) before any view loads;
// views' qsTrId texts come from `texts`. The theme stays light until storage is open and
// `theme.onInit` has read the stored mode. The navigator, the toast facade
// and the notice dialog are the services' shell ports while views exist. Routes open
// through the route table, whose controllers `routeControllers` makes (by registration
// name; the owner supplies one factory per bound row). Thread rule:
// UI thread. Not guaranteed: a view still shown after teardown must not use them; the
// lifecycle reports detached as the objects end.
struct ViewObjects {
    // `windowPlugin`: the host's window management, null in a host without one.
    ViewObjects(QQmlEngine& engine, QQuickWindow& window, const TranslationLibrary& texts,
                const CurrentLanguage& language, base::Clock& clock, engine::WindowManagerPlugin* windowPlugin,
                AppRouter::ControllerFactories routeControllers = {});
    ~ViewObjects();
    ViewObjects(const ViewObjects&) = delete;
    ViewObjects& operator=(const ViewObjects&) = delete;

    UIColorDefaultConfig kitColors;
    UIColor kitColorAccess{kitColors};
    UITextStyles kitTextStyles{kitColors};
    UIButtonStyles kitButtonStyles;
    std::unique_ptr<SystemBrightness> systemBrightness;
    ThemeController theme{*systemBrightness};
    BaseColor baseColor{theme};
    VantoButtonStyle buttonStyles;
    BaseTextStyle pageTextStyles{kitColors};
    std::unique_ptr<PermissionSource> camera;
    GrantedPermission photos;
    PermissionUtil permissions;
    WindowLifecycleSource lifecycleSource;
    AppLifecycle lifecycle;
    QmlTranslations translations;
    AppNavigator navigator;
    // The navigator's observers, told in this order: the toast layer's, the kit's, the
    // application's route-aware registries (every route, then pages only), then the
    // barrier bookkeeping of the system navigation bar.
    AppToast toast;
    UIRouter router{navigator};
    MyRouteObserver routeObserver;
    HubPageRouteObserver hubPageRouteObserver;
    OxAlertDialog alerts;
    OxTipDialog tips{alerts};
    OxActionSheet actionSheets{navigator};
    InfoBottomSheet infoSheets{navigator};
    // The route table on the navigator; the services navigate through it too.
    AppRouter appRouter;
    NavigatorPort navigatorPort{appRouter};
    SystemNavigationBarOverlayObserver navigationBarObserver;
    // The log viewer's shortcut, from any screen.
    LogShortcutScope logShortcut{LogShortcutHandler::defaults(appRouter)};
    ViewClock viewClock;
    WindowManager windowManager;
    // The page frame's bottom message bar.
    SnackBarMessenger snackBar;
};

}  // namespace lumvale
