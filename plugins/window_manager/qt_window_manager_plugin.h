#pragma once
// The window-management plug-in over the window that shows the application's view.
#include "engine/plugins/window_manager_plugin.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>

#include <optional>

namespace lumvale {

// Serves the requests on the window of `view`, looked up at each request (the host
// attaches the view after registering its plug-ins); without a window a request does
// nothing. Dragging asks the system to move the window (`QWindow::startSystemMove`);
// where the system refuses (offscreen, some Wayland compositors), the window follows
// the pointer's motion itself until the left button is released.
//
// Thread rule: UI thread. Not guaranteed: the fallback moves the window by whole
// pixels of the pointer's global motion and knows nothing of screen edges.
class QtWindowManagerPlugin final : public QObject, public engine::WindowManagerPlugin {
    Q_OBJECT

public:
    explicit QtWindowManagerPlugin(QQuickItem& view);
    ~QtWindowManagerPlugin() override;

    void minimize() override;
    void close() override;
    void startDragging() override;
    void hide() override;
    void show() override;
    void focus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* window() const;
    void stopFollowing();

    QPointer<QQuickItem> _view;
    // The window that follows the pointer, while a fallback drag runs.
    QPointer<QWindow> _following;
    // The pointer's global place and the window's place when the motion began.
    std::optional<std::pair<QPointF, QPoint>> _anchor;
};

}  // namespace lumvale
