/*
 * Keeps a list of dialog routes with a visible barrier, newest last, and publishes the last one's
 * colour. Route events edit the list at once, then scheduleSync compares the colour on a later
 * turn, so several changes in between cost one update.
 */
#include "app/widgets/system_navigation_bar_overlay_observer.h"

#include <QPointer>

#include <algorithm>

namespace lumvale {

SystemNavigationBarOverlayObserver::SystemNavigationBarOverlayObserver(AfterNextFrame afterNextFrame, QObject* parent)
    : QObject(parent), _afterNextFrame(std::move(afterNextFrame)) {}

bool SystemNavigationBarOverlayObserver::counts(const Route& route) {
    return route.kind() == RouteKind::dialog && route.barrierColor().alpha() != 0;
}

bool SystemNavigationBarOverlayObserver::untrack(const Route& route) {
    const auto it = std::find_if(_tracked.begin(), _tracked.end(),
                                 [&](const Tracked& tracked) { return tracked.routeId == route.id(); });
    if (it == _tracked.end()) return false;
    _tracked.erase(it);
    return true;
}

void SystemNavigationBarOverlayObserver::track(const Route& route) {
    // Removing first keeps one entry per route id and puts a repeated route last.
    untrack(route);
    _tracked.push_back(Tracked{route.id(), route.barrierColor()});
}

void SystemNavigationBarOverlayObserver::didPush(const Route& route, const Route*) {
    if (!counts(route)) return;
    track(route);
    scheduleSync();
}

void SystemNavigationBarOverlayObserver::didReplace(const Route& newRoute, const Route& oldRoute) {
    untrack(oldRoute);
    if (counts(newRoute)) track(newRoute);
    scheduleSync();
}

void SystemNavigationBarOverlayObserver::didPop(const Route& route, const Route*) {
    if (untrack(route)) scheduleSync();
}

// A route removed under a fresh stack leaves as a popped one does.
void SystemNavigationBarOverlayObserver::didRemove(const Route& route, const Route* previous) {
    didPop(route, previous);
}

void SystemNavigationBarOverlayObserver::scheduleSync() {
    if (_syncPending) return;
    // Set before the callback is handed over, so a scheduler that ran it at once would still leave
    // the flag cleared.
    _syncPending = true;
    // The observer may be deleted before the turn comes.
    _afterNextFrame([self = QPointer(this)] {
        if (!self) return;
        self->_syncPending = false;
        if (self->_disposed) return;
        const std::optional<QColor> top =
            self->_tracked.empty() ? std::nullopt : self->_tracked.back().barrierColor;
        // A dialog pushed and popped before the turn leaves the colour as it was, so nothing is
        // emitted.
        if (top == self->_topBarrierColor) return;
        self->_topBarrierColor = top;
        emit self->topBarrierColorChanged();
    });
}

void SystemNavigationBarOverlayObserver::dispose() {
    // A sync already scheduled then ends without touching the colour, which keeps its last value.
    _disposed = true;
    _tracked.clear();
}

}  // namespace lumvale
