#pragma once
// The window-management plug-in over the window that shows the application's view.
#include "engine/plugins/window_manager_plugin.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>

#include <functional>
#include <optional>

namespace lumvale {

// Serves the requests on the window of `view`, looked up at each request (the host
// attaches the view after registering its plug-ins); without a window a request does
// nothing. Dragging asks the system to move the window (`QWindow::startSystemMove`);
// where the system refuses (offscreen, some Wayland compositors), the window follows
// the pointer's motion itself until the left button is released.
//
// Closing is refused through an event filter on the window, which reports each refused
// close. A window without a taskbar button is a tool window (Qt has no other portable
// way): the application changes that only while the window is hidden.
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
    void setPreventClose(bool prevent) override;
    void setCloseListener(std::function<void()> listener) override { _closeListener = std::move(listener); }
    void setTitleBarHidden() override;
    bool isFullScreen() const override;
    void leaveFullScreen() override;
    bool isMaximized() const override;
    void unmaximize() override;
    bool isMinimized() const override;
    void restore() override;
    void setSize(int width, int height) override;
    void setMinimumSize(int width, int height) override;
    void setMaximumSize(int width, int height) override;
    void centerOnPointerScreen() override;
    void setBackgroundColor(std::uint32_t argb) override;
    void setSkipTaskbar(bool skip) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* window() const;
    void stopFollowing();
    bool hasState(Qt::WindowState state) const;
    void clearState(Qt::WindowState state);

    QPointer<QQuickItem> _view;
    // The window that follows the pointer, while a fallback drag runs.
    QPointer<QWindow> _following;
    // The pointer's global place and the window's place when the motion began.
    std::optional<std::pair<QPointF, QPoint>> _anchor;
    // The window whose closing is refused, while that holds.
    QPointer<QWindow> _refusingClose;
    std::function<void()> _closeListener;
};

}  // namespace lumvale
