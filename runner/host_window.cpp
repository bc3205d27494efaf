/*
 * Ties the life of the engine to that of a native window. CreateScaled clears any earlier window,
 * creates a hidden one and hands over to AfterCreate, which starts the engine, connects plug-ins
 * and channels, and arms the first-frame callback that shows the window. Size changes flow from
 * the window to the engine's view. Release goes through BeforeDestroy, whether it starts from the
 * destructor, a new CreateScaled or the loss of the native surface.
 */
#include "runner/host_window.h"

#include "runner/native_plugins.h"

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>

#include <cstdio>

#ifdef Q_OS_WIN
#include "runner/win32/title_bar_theme.h"
#include "runner/win32/window_messages.h"
#include "runner/win32/window_placement.h"

#include <windows.h>
#endif

namespace runner {

HostWindow::HostWindow(engine::EngineProject project, HostPlatform platform)
    : _platform(std::move(platform)), project(std::move(project)) {}

HostWindow::~HostWindow() { BeforeDestroy(); }

bool HostWindow::CreateScaled(const QString& title, QPoint origin, QSize size) {
    Teardown();
    setTitle(title);
    setGeometry(QRect(origin, size));
    // Makes the native window without showing it, so that there is a handle to check and, on
    // Windows, to place and theme before the engine starts.
    create();
    if (handle() == nullptr) return false;
#ifdef Q_OS_WIN
    const auto window = reinterpret_cast<HWND>(winId());
    win32::PlaceWindowForDpi(window, {origin.x(), origin.y()}, {size.width(), size.height()});
    win32::ApplyTitleBarTheme(window);
#endif
    return AfterCreate();
}

bool HostWindow::AfterCreate() {
    QString error;
    controller = engine::Engine::start(size(), project, &error);
    if (!controller) {
        std::fprintf(stderr, "lumvale: %s\n", qPrintable(error));
        return false;
    }
    RegisterNativePlugins(*controller);

    lanBypassChannel = std::make_unique<engine::MethodChannel>(controller->platformMessenger(), kLanBypassChannel);
    // The handler holds its own copy of the collector and does not refer to this window.
    lanBypassChannel->setMethodCallHandler(
        [collect = _platform.collectLanAddresses](const engine::MethodCall& call, auto result) {
            HandleLanBypassCall(call, std::move(result), collect);
        });
    storageLifecycleChannel =
        std::make_unique<engine::MethodChannel>(controller->platformMessenger(), kStorageLifecycleChannel);
    storageLifecycleChannel->setMethodCallHandler(
        [storage = _platform.storage](const engine::MethodCall& call, auto result) {
            HandleStorageLifecycleCall(call, std::move(result), storage);
        });

    AttachView(&controller->engineView());
    // Set before the redraw is requested, so that the first frame cannot come before its callback.
    controller->engineView().setNextFrameCallback([this] { ShowNormal(); });
    controller->engineView().forceRedraw();
    return true;
}

void HostWindow::AttachView(QQuickItem* view) {
    view->setParentItem(contentItem());
    view->setSize(size());
    view->forceActiveFocus();
}

bool HostWindow::ShowNormal() {
    // Read before the two calls below change it; a window that is shown but partly transparent
    // counts as not visible.
    const bool wasVisible = isVisible() && opacity() >= 1.0;
    setOpacity(1.0);
    showNormal();
    return wasVisible;
}

void HostWindow::BeforeDestroy() {
    // Makes a repeated call harmless: Teardown releases first, and the destroy() after it raises
    // the surface event that leads here again.
    if (!controller) return;
    storageLifecycleChannel.reset();
    lanBypassChannel.reset();
    controller.reset();
}

void HostWindow::Teardown() {
    BeforeDestroy();
    if (handle() != nullptr) destroy();
}

bool HostWindow::event(QEvent* event) {
    const bool handled = QQuickWindow::event(event);
    // The engine is released while the native surface still exists. The event type is tested first
    // because the cast is valid only for this type.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        BeforeDestroy();
        if (_quitWithWindow) QCoreApplication::exit(0);
    }
    return handled;
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    // Resizes can arrive before the engine has started or after its release.
    if (controller) controller->engineView().setSize(size());
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        win32::HandleHostWindowMessage(*static_cast<const MSG*>(message), [this] {
            if (controller) controller->reloadSystemFonts();
        });
    }
#endif
    // The message goes on to Qt in either case; the handler above only observes it.
    return QQuickWindow::nativeEvent(eventType, message, result);
}

}  // namespace runner
