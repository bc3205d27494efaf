#pragma once
// The application's lifecycle states, derived from what desktop Qt reports.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

namespace AppLifecycleState {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppLifecycleState)

enum Value { detached, resumed, inactive, hidden, paused };
Q_ENUM_NS(Value)

}  // namespace AppLifecycleState

// What the lifecycle is derived from: whether the application has the focus and whether
// its main window is shown (not hidden, not minimised). Thread rule: UI thread.
class LifecycleSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool active() const = 0;
    virtual bool windowShown() const = 0;

signals:
    void changed();
};

// Desktop Qt reports only active and inactive; the five states come from that and the
// main window's visibility. A change passes through every state between the old and the
// new one, in the order resumed, inactive, hidden, paused (hiding the window reads as
// hidden then paused, showing it again as inactive then resumed), one signal each.
// Thread rule: UI thread. It does not report the process being killed.
class AppLifecycle : public QObject {
    Q_OBJECT
    Q_PROPERTY(lumvale::AppLifecycleState::Value state READ state NOTIFY stateChanged)

public:
    explicit AppLifecycle(LifecycleSource& source, QObject* parent = nullptr);

    AppLifecycleState::Value state() const { return _state; }
    // The application is ending: the last state.
    void detach();

signals:
    void stateChanged(lumvale::AppLifecycleState::Value state);

private:
    AppLifecycleState::Value target() const;
    void follow();

    LifecycleSource& _source;
    AppLifecycleState::Value _state;
};

}  // namespace lumvale
