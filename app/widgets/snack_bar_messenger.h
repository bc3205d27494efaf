#pragma once
// The page frame's bottom message bar: one short message at a time at the bottom of the
// window, for outcomes that need no answer (the update's end, for one).
#include "base/async/clock.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. A new message replaces the shown one and shows for the full
// time again. Not guaranteed: nothing queues, so a replaced message is not shown again.
class SnackBarMessenger : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    // How long a message stays.
    static constexpr base::Duration kShowTime{4000};

    explicit SnackBarMessenger(base::Clock& clock, QObject* parent = nullptr) : QObject(parent), _clock(clock) {}

    QString message() const { return _message; }
    bool shown() const { return _shown; }

    Q_INVOKABLE void show(const QString& message);
    // Takes the shown message away at once.
    Q_INVOKABLE void hide();

signals:
    void changed();

private:
    base::Clock& _clock;
    base::Timer _timer;
    QString _message;
    bool _shown = false;
};

struct SnackBarMessengerQml {
    Q_GADGET
    QML_FOREIGN(lumvale::SnackBarMessenger)
    QML_SINGLETON
    QML_NAMED_ELEMENT(SnackBar)

public:
    static SnackBarMessenger* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<SnackBarMessenger>(engine);
    }
};

}  // namespace lumvale
