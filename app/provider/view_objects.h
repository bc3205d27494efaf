#pragma once
// The shared view objects that the application's owner builds over the host's QML
// engine and window, in build order (declaration order; teardown runs the other way).
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/base_button.h"
#include "app/widgets/camera_permission_platform.h"
#include "app/widgets/permission_util.h"
#include "app/widgets/window_lifecycle_source.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"

#include <QQmlEngine>
#include <QWindow>

#include <memory>

namespace lumvale {

// Builds the objects and gives the engine those that views use as singletons
// (VantoButtonStyle, PermissionUtil, AppLifecycle) before any view loads. Thread rule:
// UI thread. Not guaranteed: a view still shown after teardown must not use them; the
// lifecycle reports detached as the objects end.
struct ViewObjects {
    ViewObjects(QQmlEngine& engine, QWindow& window);
    ~ViewObjects();
    ViewObjects(const ViewObjects&) = delete;
    ViewObjects& operator=(const ViewObjects&) = delete;

    UIColorDefaultConfig kitColors;
    UIButtonStyles kitButtonStyles;
    VantoButtonStyle buttonStyles;
    std::unique_ptr<CameraPermissionSource> camera;
    PermissionUtil permissions;
    WindowLifecycleSource lifecycleSource;
    AppLifecycle lifecycle;
};

}  // namespace lumvale
