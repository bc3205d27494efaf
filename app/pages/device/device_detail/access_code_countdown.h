#pragma once
// The life of one dynamic access code on screen: the seconds left until its expiry,
// ticking every second on the application's clock, as a compact "(MM:SS)" or a long
// "Exp: Mm SSs" text, and `expired` once, when nothing is left.
#include "app/widgets/view_clock.h"
#include "base/async/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace lumvale {

// Thread rule: UI thread. Each tick reads the `expiresAtMs` the countdown carries
// now, so a changed expiry is followed without a restart; the timer goes with the
// object. Without a clock it never starts. Not guaranteed: ticks missed by a late event
// loop are not caught up (the next one reads the time afresh).
class AccessCodeCountdown : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 expiresAtMs READ expiresAtMs WRITE setExpiresAtMs NOTIFY expiresAtMsChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY textChanged)
    Q_PROPERTY(lumvale::ViewClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY textChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    static constexpr base::Duration tick{1000};

    explicit AccessCodeCountdown(QObject* parent = nullptr);

    qint64 expiresAtMs() const { return _expiresAtMs; }
    void setExpiresAtMs(qint64 value);
    bool compact() const { return _compact; }
    void setCompact(bool value);
    ViewClock* clock() const { return _clock; }
    void setClock(ViewClock* clock);
    int remainingSeconds() const { return _remainingSeconds; }
    QString text() const;

    // ceil((expiresAtMs - now) / 1000) when positive, else 0.
    int _calculateRemainingSeconds() const;
    // Starts on the first showing: a tick per second, or `_finish` right after this
    // step for a code already expired.
    void start();
    void _tick();
    void _finish();

    // "(MM:SS)" with at least two minute digits; "Exp: Mm SSs".
    static QString compactText(int seconds);
    static QString longText(int seconds);

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void expiresAtMsChanged();
    void clockChanged();
    void textChanged();
    // Once, when the remaining time reaches zero (the QML handler is `onExpired`).
    void expired();

private:
    qint64 _expiresAtMs = 0;
    bool _compact = false;
    QPointer<ViewClock> _clock;
    int _remainingSeconds = 0;
    base::Timer _timer;
    bool _started = false;
    bool _finished = false;
};

}  // namespace lumvale
