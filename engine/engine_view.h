#pragma once
// The item that shows the application inside the host's window.
//
// Frames count only once the application has put content into the view. Qt
// renders nothing for a window that is not shown, so a redraw of a hidden
// window shows it fully transparent; whoever waits for the first frame makes
// it visible then.
#include <QMetaObject>
#include <QQuickItem>
#include <QSize>

#include <functional>

namespace engine {

class EngineView : public QQuickItem {
    Q_OBJECT
public:
    explicit EngineView(QSize size);

    bool hasContent() const { return !childItems().isEmpty(); }

    // `callback` runs once, after the next frame that shows the application's content.
    void setNextFrameCallback(std::function<void()> callback);
    // Renders a frame as soon as there is content and a window to render in.
    void forceRedraw();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void renderWhenReady();
    void onFrameSwapped();

    std::function<void()> _nextFrame;
    bool _redrawRequested = false;
    QMetaObject::Connection _frameSwapped;
};

}  // namespace engine
