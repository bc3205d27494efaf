/*
 * Reduces two facts, shown and active, to a target state and walks there one enum step at a time.
 * The constructor takes its first target without a signal; later changes arrive through the
 * source's signal. A source change that finds the state detached is ignored.
 */
#include "app/widgets/app_lifecycle.h"

namespace lumvale {

AppLifecycle::AppLifecycle(LifecycleSource& source, QObject* parent) : QObject(parent), _source(source) {
    _state = target();
    connect(&_source, &LifecycleSource::changed, this, &AppLifecycle::follow);
}

AppLifecycleState::Value AppLifecycle::target() const {
    if (!_source.windowShown()) return AppLifecycleState::paused;
    return _source.active() ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

void AppLifecycle::follow() {
    if (_state == AppLifecycleState::detached) return;
    // resumed(1) .. paused(4) lie in order: step one state at a time towards the target.
    const AppLifecycleState::Value goal = target();
    // From resumed (1) to paused (4) this emits 2, 3 and 4; an equal goal emits nothing.
    while (_state != goal) {
        _state = AppLifecycleState::Value(_state + (goal > _state ? 1 : -1));
        emit stateChanged(_state);
    }
}

void AppLifecycle::detach() {
    if (_state == AppLifecycleState::detached) return;
    _state = AppLifecycleState::detached;
    emit stateChanged(_state);
}

}  // namespace lumvale
