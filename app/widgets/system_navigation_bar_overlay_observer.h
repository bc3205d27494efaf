#pragma once
// Follows the dialogs on the navigation stack whose barrier shows, to tint a system
// navigation bar to match the topmost one. The desktop has no such bar: only the
// bookkeeping is kept, the top barrier colour that a bar style would follow.
#include "app/widgets/after_next_frame.h"
#include "app/widgets/app_navigator.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace lumvale {

// Thread rule: UI thread. Syncs are coalesced: after a change the colour follows on the
// scheduled turn, not at once. After `dispose` nothing changes.
class SystemNavigationBarOverlayObserver : public QObject, public RouteObserver {
    Q_OBJECT

public:
    using AfterNextFrame = AfterNextFrameScheduler;

    explicit SystemNavigationBarOverlayObserver(AfterNextFrame afterNextFrame, QObject* parent = nullptr);

    // The barrier colour of the topmost tracked route; none without one.
    const std::optional<QColor>& topBarrierColor() const { return _topBarrierColor; }
    bool syncPending() const { return _syncPending; }

    void didPush(const Route& route, const Route* previous) override;
    void didPop(const Route& route, const Route* previous) override;
    void didReplace(const Route& newRoute, const Route& oldRoute) override;
    void didRemove(const Route& route, const Route* previous) override;

    void dispose();

signals:
    void topBarrierColorChanged();

private:
    struct Tracked {
        int routeId;
        std::optional<QColor> barrierColor;
    };

    static bool counts(const Route& route);
    // Whether the route was tracked (it is not any more).
    bool untrack(const Route& route);
    void track(const Route& route);
    void scheduleSync();

    AfterNextFrame _afterNextFrame;
    std::vector<Tracked> _tracked;
    std::optional<QColor> _topBarrierColor;
    bool _syncPending = false;
    bool _disposed = false;
};

}  // namespace lumvale
