#pragma once
// A clock for views' animations: a value from 0 to 1 over a period, run once, repeated,
// or repeated forwards and backwards, on Qt's animation timer (so a test's stepped
// animation driver moves it).
#include <QAbstractAnimation>

namespace lumvale {

// Thread rule: UI thread. A repeated clock runs until stopped; `value` changes only
// while it runs (and is not held) or when set. Not guaranteed: a tick per frame when the event loop is late
// (the value then jumps, the laps still count every wrap).
class AnimationClock : public QAbstractAnimation {
    Q_OBJECT

public:
    enum class Mode { once, repeat, repeatReverse };

    explicit AnimationClock(int periodMs, QObject* parent = nullptr);

    double value() const { return _value; }
    // Running, held or not.
    bool isRunning() const { return state() != QAbstractAnimation::Stopped; }
    // The times a repeated clock went past its end since it was started or set.
    int laps() const { return _laps; }

    // From the current value to 1, then stops there.
    void forward();
    // From the current value on, 0 again after each 1.
    void repeat();
    // From the current value on to 1, back to 0, and so on.
    void repeatReverse();
    // Stops where it is.
    void stopHere();
    // Stops and sets the value.
    void set(double value);
    // While held (its view off screen), a running clock stands still and goes on from
    // there when released; a clock started while held starts standing still.
    void setHeld(bool held);

    int duration() const override { return -1; }

signals:
    void ticked();

protected:
    void updateCurrentTime(int currentTime) override;

private:
    void run(Mode mode);

    int _period;
    Mode _mode = Mode::once;
    // Where the run began, in periods (0..2 forwards and backwards, else 0..1).
    double _startPhase = 0;
    double _value = 0;
    int _laps = 0;
    bool _held = false;
};

}  // namespace lumvale
