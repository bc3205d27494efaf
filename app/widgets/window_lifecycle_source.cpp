/*
 * Routes both Qt notifications to the same `changed` member, while active() and windowShown() read
 * Qt's state at the time of the call and cache nothing.
 */
#include "app/widgets/window_lifecycle_source.h"

#include <QGuiApplication>

namespace lumvale {

WindowLifecycleSource::WindowLifecycleSource(QWindow& window, QObject* parent) : LifecycleSource(parent), _window(&window) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LifecycleSource::changed);
    connect(&window, &QWindow::visibilityChanged, this, &LifecycleSource::changed);
}

bool WindowLifecycleSource::active() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool WindowLifecycleSource::windowShown() const {
    // QPointer clears itself when the window is destroyed, so this test guards the call below.
    if (!_window) return false;
    const QWindow::Visibility visibility = _window->visibility();
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

}  // namespace lumvale
