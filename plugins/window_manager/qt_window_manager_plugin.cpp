/*
 * Drives the window that holds a Qt Quick item, looking it up on each call, so requests do nothing
 * while the item is in no window. One event filter serves two purposes: refusing to close
 * _refusingClose, and moving _following with the mouse where the platform cannot do it. Both can
 * be the same window, so either purpose removes the filter only if the other does not need it.
 */
#include "plugins/window_manager/qt_window_manager_plugin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QScreen>

namespace lumvale {

QtWindowManagerPlugin::QtWindowManagerPlugin(QQuickItem& view) : _view(&view) {}

QtWindowManagerPlugin::~QtWindowManagerPlugin() {
    // If one window serves both purposes, this call keeps the filter but clears _following, so the
    // next call finds no other user and removes it.
    stopFollowing();
    setPreventClose(false);
}

QWindow* QtWindowManagerPlugin::window() const { return _view ? _view->window() : nullptr; }

void QtWindowManagerPlugin::minimize() {
    if (QWindow* target = window()) target->showMinimized();
}

void QtWindowManagerPlugin::close() {
    if (QWindow* target = window()) target->close();
}

void QtWindowManagerPlugin::hide() {
    if (QWindow* target = window()) target->hide();
}

void QtWindowManagerPlugin::show() {
    if (QWindow* target = window()) target->show();
}

void QtWindowManagerPlugin::focus() {
    if (QWindow* target = window()) {
        target->raise();
        target->requestActivate();
    }
}

void QtWindowManagerPlugin::startDragging() {
    QWindow* target = window();
    // True means the platform has taken over the move; the filter below is the fallback.
    if (!target || target->startSystemMove()) return;
    stopFollowing();
    _following = target;
    target->installEventFilter(this);
}

void QtWindowManagerPlugin::setPreventClose(bool prevent) {
    // Switching off addresses the window that got the filter, even if the view has since moved to
    // another.
    QWindow* target = prevent ? window() : _refusingClose.data();
    if (!target) return;
    if (prevent) {
        if (_refusingClose == target) return;
        // Releases a previously guarded window, so at most one refuses to close.
        setPreventClose(false);
        _refusingClose = target;
        // Qt does not register the same filter twice on an object, so a single removal is enough
        // even if dragging installed it too.
        target->installEventFilter(this);
    } else {
        _refusingClose.clear();
        if (target != _following) target->removeEventFilter(this);
    }
}

void QtWindowManagerPlugin::setTitleBarHidden() {
    if (QWindow* target = window()) target->setFlag(Qt::FramelessWindowHint, true);
}

bool QtWindowManagerPlugin::hasState(Qt::WindowState state) const {
    const QWindow* target = window();
    return target && target->windowStates().testFlag(state);
}

// Leaves the state without showing a hidden window.
void QtWindowManagerPlugin::clearState(Qt::WindowState state) {
    // Clears one bit only: a window both maximized and full screen stays maximized after leaving
    // full screen.
    if (QWindow* target = window()) target->setWindowStates(target->windowStates() & ~state);
}

bool QtWindowManagerPlugin::isFullScreen() const { return hasState(Qt::WindowFullScreen); }
void QtWindowManagerPlugin::leaveFullScreen() { clearState(Qt::WindowFullScreen); }
bool QtWindowManagerPlugin::isMaximized() const { return hasState(Qt::WindowMaximized); }
void QtWindowManagerPlugin::unmaximize() { clearState(Qt::WindowMaximized); }
bool QtWindowManagerPlugin::isMinimized() const { return hasState(Qt::WindowMinimized); }
void QtWindowManagerPlugin::restore() { clearState(Qt::WindowMinimized); }

void QtWindowManagerPlugin::setSize(int width, int height) {
    if (QWindow* target = window()) target->resize(width, height);
}

void QtWindowManagerPlugin::setMinimumSize(int width, int height) {
    if (QWindow* target = window()) target->setMinimumSize(QSize(width, height));
}

void QtWindowManagerPlugin::setMaximumSize(int width, int height) {
    if (QWindow* target = window()) target->setMaximumSize(QSize(width, height));
}

void QtWindowManagerPlugin::centerOnPointerScreen() {
    QWindow* target = window();
    if (!target) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    target->setScreen(screen);
    // Offsets by the area's origin, as screens share one coordinate space: an 800 wide window on a
    // 1920 wide area starting at x 1920 lands at 1920 + 560 = 2480.
    target->setPosition(area.x() + (area.width() - target->width()) / 2,
                        area.y() + (area.height() - target->height()) / 2);
}

void QtWindowManagerPlugin::setBackgroundColor(std::uint32_t argb) {
    // fromRgba keeps the alpha byte, so 0x80FF0000 is a half-transparent red.
    if (auto* target = qobject_cast<QQuickWindow*>(window())) target->setColor(QColor::fromRgba(argb));
}

void QtWindowManagerPlugin::setSkipTaskbar(bool skip) {
    QWindow* target = window();
    if (!target) return;
    // Window types are values within one mask, so the old type is cleared before the new one is
    // set; hints such as frameless survive.
    const Qt::WindowFlags kept = target->flags() & ~Qt::WindowType_Mask;
    target->setFlags(kept | (skip ? Qt::Tool : Qt::Window));
}

bool QtWindowManagerPlugin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _refusingClose && event->type() == QEvent::Close) {
        // Ignoring the event tells Qt the close was refused; returning true keeps the window from
        // handling it.
        event->ignore();
        if (_closeListener) _closeListener();
        return true;
    }
    if (watched != _following) return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            // A move without the left button means the release went unseen, so the drag ends here.
            if (!(move->buttons() & Qt::LeftButton)) {
                stopFollowing();
                break;
            }
            // The first motion anchors the drag: the press itself came before the request.
            if (!_anchor) _anchor.emplace(move->globalPosition(), _following->position());
            // Measured from the anchor, not the last event, so rounding does not add up: pointer
            // from (500, 300) to (530, 310) takes a window at (100, 100) to (130, 110).
            const QPointF moved = move->globalPosition() - _anchor->first;
            _following->setPosition(_anchor->second + moved.toPoint());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) stopFollowing();
            break;
        default:
            break;
    }
    // Drag events are only observed; the window still receives them.
    return false;
}

void QtWindowManagerPlugin::stopFollowing() {
    if (_following && _following != _refusingClose) _following->removeEventFilter(this);
    _following.clear();
    // Without this the next drag would start from the old anchor and make the window jump.
    _anchor.reset();
}

}  // namespace lumvale
