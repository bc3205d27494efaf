#pragma once
// The keyboard shortcut that opens the log viewer from any screen, text fields included:
// Shift with Control or Meta, and L.
#include "base/async/lifetime.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace lumvale {

class AppRouter;

// A key event as the handler sees it: its phase and its logical key (a letter as the
// code of its lower-case form: L is 108).
struct LogShortcutKey {
    enum class Phase { down, repeat, up };
    Phase phase = Phase::down;
    int logicalKey = 0;

    // None for events that are not key presses or releases.
    static std::optional<LogShortcutKey> of(const QKeyEvent& event);
};

// Thread rule: UI thread. Presses while an opening is pending (until the scheduled task
// runs) are consumed without opening the viewer twice. It does not check which screen
// is shown beyond the current route's name.
class LogShortcutHandler {
public:
    static constexpr int kLogicalKeyL = 108;
    static constexpr const char* kLogShowRoute = "/logShowPage";

    using OpenRoute = std::function<void(const QString& route)>;
    using KeyPressed = std::function<bool()>;
    using ScheduleTask = std::function<void(std::function<void()>)>;

    struct Callbacks {
        OpenRoute openRoute;
        KeyPressed shiftPressed;
        KeyPressed controlPressed;
        KeyPressed metaPressed;
        ScheduleTask scheduleTask;
    };

    // The application's defaults: open on top unless it is the current route, the
    // keyboard's modifier state, and a task right after the current event.
    static Callbacks defaults(AppRouter& router);

    explicit LogShortcutHandler(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

    // True: handled (the event is consumed).
    bool handle(const LogShortcutKey& key);

private:
    Callbacks _callbacks;
    bool _pending = false;
    // A task scheduled before the handler went does nothing.
    base::Lifetime _lifetime;
};

// Passes every key event of the application to its handler and consumes the handled
// ones, from construction to destruction. Thread rule: UI thread.
class LogShortcutScope : public QObject {
    Q_OBJECT

public:
    explicit LogShortcutScope(LogShortcutHandler::Callbacks callbacks, QObject* parent = nullptr);
    ~LogShortcutScope() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LogShortcutHandler _handler;
};

}  // namespace lumvale
