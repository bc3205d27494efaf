#pragma once
// Tells assistive technology that a view has just shown an alert, so that it is read
// out: views cannot send the accessibility event themselves.
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. Not guaranteed: that anything listens; without an active
// assistive technology the event goes nowhere.
class AccessibleAlert : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Sends the Alert event for `item` (its accessible name is what is announced).
    Q_INVOKABLE void announce(QQuickItem* item);

signals:
    // `item` was announced. Qt drops the event itself while no assistive technology is
    // active (as on the offscreen platform), so this is what shows that a view asked.
    void announced(QQuickItem* item);
};

}  // namespace lumvale
