/*
 * Watches key events for the whole application and turns one key combination into a single queued
 * route opening. The filter reduces an event to a phase and a key code, the handler tests these
 * together with the modifier callbacks, and a match sets a pending flag and schedules the push.
 * The scheduled task clears the flag before opening the route, so a later press can schedule
 * again.
 */
#include "app/widgets/log_shortcut_scope.h"

#include "app/routes/app_router.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

namespace lumvale {

std::optional<LogShortcutKey> LogShortcutKey::of(const QKeyEvent& event) {
    Phase phase;
    if (event.type() == QEvent::KeyPress) {
        phase = event.isAutoRepeat() ? Phase::repeat : Phase::down;
    } else if (event.type() == QEvent::KeyRelease) {
        phase = Phase::up;
    } else {
        return std::nullopt;
    }
    int key = event.key();
    // Qt gives a letter key its upper-case code with or without Shift, so L arrives as 76 and
    // becomes 76 + 32 = 108, the value of kLogicalKeyL. Other keys keep their Qt code.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) key += 'a' - 'A';
    return LogShortcutKey{.phase = phase, .logicalKey = key};
}

LogShortcutHandler::Callbacks LogShortcutHandler::defaults(AppRouter& router) {
    const auto modifier = [](Qt::KeyboardModifier which) {
        return [which] { return QGuiApplication::keyboardModifiers().testFlag(which); };
    };
    return Callbacks{
        .openRoute =
            [&router](const QString& route) {
                if (router.navigator().currentName() != route) router.push(route);
            },
        .shiftPressed = modifier(Qt::ShiftModifier),
        .controlPressed = modifier(Qt::ControlModifier),
        .metaPressed = modifier(Qt::MetaModifier),
        .scheduleTask = [](std::function<void()> task) { QTimer::singleShot(0, std::move(task)); },
    };
}

bool LogShortcutHandler::handle(const LogShortcutKey& key) {
    // Repeats of a held key stop here, so one long press schedules one opening; repeats and
    // releases travel on to their receiver.
    if (key.phase != LogShortcutKey::Phase::down) return false;
    if (key.logicalKey != kLogicalKeyL) return false;
    if (!_callbacks.shiftPressed()) return false;
    if (!_callbacks.controlPressed() && !_callbacks.metaPressed()) return false;
    if (!_pending) {
        _pending = true;
        // The watch is captured by value and tested first, because `this` may already be destroyed
        // when the task runs.
        _callbacks.scheduleTask([this, alive = _lifetime.watch()] {
            if (!alive) return;
            _pending = false;
            _callbacks.openRoute(QString::fromLatin1(kLogShowRoute));
        });
    }
    return true;
}

LogShortcutScope::LogShortcutScope(LogShortcutHandler::Callbacks callbacks, QObject* parent)
    : QObject(parent), _handler(std::move(callbacks)) {
    // An application-level filter runs before the receiver's own handling, so a focused text field
    // does not get a consumed L.
    QCoreApplication::instance()->installEventFilter(this);
}

LogShortcutScope::~LogShortcutScope() {
    // The instance is null when the scope outlives the application object.
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool LogShortcutScope::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const std::optional<LogShortcutKey> key = LogShortcutKey::of(*static_cast<QKeyEvent*>(event));
        if (key && _handler.handle(*key)) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lumvale
