/*
 * Combines an item's effective visibility with its window's visibility state into one flag,
 * recomputed on a signal from either and announced only when it changes.
 */
#include "ox_uikit/on_screen.h"

namespace lumvale {

OnScreen::OnScreen(QObject* item) : QObject(item), _item(qobject_cast<QQuickItem*>(item)) {
    if (!_item) return;
    connect(_item, &QQuickItem::visibleChanged, this, &OnScreen::refresh);
    connect(_item, &QQuickItem::windowChanged, this, &OnScreen::followWindow);
    followWindow(_item->window());
}

void OnScreen::followWindow(QQuickWindow* window) {
    // An item can move between windows, so the old window's signals must stop reaching this object
    // first.
    if (_window) disconnect(_window, nullptr, this, nullptr);
    _window = window;
    if (_window) connect(_window, &QWindow::visibilityChanged, this, &OnScreen::refresh);
    refresh();
}

void OnScreen::refresh() {
    const bool shown = _item && _window && _item->isVisible() && _window->visibility() != QWindow::Hidden &&
                       _window->visibility() != QWindow::Minimized;
    if (shown == _shown) return;
    _shown = shown;
    emit shownChanged(shown);
}

}  // namespace lumvale
