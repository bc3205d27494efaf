#include "plugins/window_manager/qt_window_manager_plugin.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace lumvale {

QtWindowManagerPlugin::QtWindowManagerPlugin(QQuickItem& view) : _view(&view) {}

QtWindowManagerPlugin::~QtWindowManagerPlugin() { stopFollowing(); }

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
    if (!target || target->startSystemMove()) return;
    stopFollowing();
    _following = target;
    target->installEventFilter(this);
}

bool QtWindowManagerPlugin::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _following) return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                stopFollowing();
                break;
            }
            // The first motion anchors the drag: the press itself came before the request.
            if (!_anchor) _anchor.emplace(move->globalPosition(), _following->position());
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
    return false;
}

void QtWindowManagerPlugin::stopFollowing() {
    if (_following) _following->removeEventFilter(this);
    _following.clear();
    _anchor.reset();
}

}  // namespace lumvale
