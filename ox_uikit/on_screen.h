#pragma once
// Whether an item is drawn: visible (with every item above it) in a window that is
// shown, neither hidden nor minimised. Animations that only the eye needs run while it
// holds, so that a screen on which nothing moves renders no frame at all.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Follows `item`; `shown` is false for anything that is not an item. Read in QML as the
// attached `OnScreen.shown` of an item (`spinner.OnScreen.shown`).
// Thread rule: UI thread. Not guaranteed: that a shown item is inside the window's area
// or not covered by another item.
class OnScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OnScreen is attached to items")
    QML_ATTACHED(lumvale::OnScreen)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit OnScreen(QObject* item);

    static OnScreen* qmlAttachedProperties(QObject* item) { return new OnScreen(item); }

    bool shown() const { return _shown; }

signals:
    void shownChanged(bool shown);

private:
    void followWindow(QQuickWindow* window);
    void refresh();

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    bool _shown = false;
};

}  // namespace lumvale
