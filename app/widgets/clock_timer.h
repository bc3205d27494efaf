#pragma once
// A timer for views that runs on the application's clock.
#include "base/async/clock.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Like QML's Timer, but on the clock that the engine's `ViewClock` holds (a fake one
// in tests), so a view's waits follow that clock. Starting it again cancels the running
// wait first. Without a `ViewClock` in the engine it never fires.
// Thread rule: UI thread. It does not catch up on ticks missed by a late event loop.
class ClockTimer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    using QObject::QObject;

    int interval() const { return _interval; }
    void setInterval(int ms);
    bool repeat() const { return _repeat; }
    void setRepeat(bool repeat);
    bool running() const { return _running; }
    void setRunning(bool running);

    // Starts (again) from now.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void start() { restart(); }
    Q_INVOKABLE void stop() { setRunning(false); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();

private:
    void arm();
    void fire();

    int _interval = 1000;
    bool _repeat = false;
    bool _running = false;
    bool _complete = false;
    base::Clock* _clock = nullptr;
    base::Timer _timer;
};

}  // namespace lumvale
