#pragma once
// The application's clock as views read it.
#include "base/async/clock.h"
#include "ox_uikit/qml_singleton.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. Gives views the monotonic time of the clock the owner hands
// it (a fake one in tests), so presses and waits in views follow that clock.
class ViewClock : public QObject {
    Q_OBJECT

public:
    explicit ViewClock(base::Clock& clock, QObject* parent = nullptr) : QObject(parent), _clock(clock) {}

    // Milliseconds on the monotonic clock; only differences mean something.
    Q_INVOKABLE double monotonicMs() const;
    // The clock's wall time, for times shown to the user.
    Q_INVOKABLE QDateTime now() const;
    // The clock itself, for the views' timers.
    base::Clock& clock() const { return _clock; }

private:
    base::Clock& _clock;
};

struct ViewClockQml {
    Q_GADGET
    QML_FOREIGN(lumvale::ViewClock)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ViewClock)

public:
    static ViewClock* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<ViewClock>(engine); }
};

}  // namespace lumvale
