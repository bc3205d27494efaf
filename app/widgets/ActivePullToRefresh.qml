// Pull-to-refresh around a page's scrollable content that also shows the page's own
// loading as the refresh indicator: when the page starts loading while the content
// rests at its top, the indicator opens by itself, stays open at least 400 ms and closes
// only once the page reports that loading has ended. With a pinned header (a view
// between the indicator and the content that does not scroll) only a pull that began at
// the top opens the indicator, at most 120 past the top. An indicator that a completed
// refresh left open is closed after the header's processed display time and 500 ms.
// Each loading period shows at most one automatic refresh, unless `autoRefreshToken`
// changes. Every wait runs on the application's clock (ClockTimer) or after a frame.
import QtQuick
import Lumvale

Item {
    id: control

    // Whether the page's data is loading.
    property bool refreshing: false
    // Reloads the page's data (the page's "onRefresh"; QML reads names beginning with
    // "on" as signal handlers): a function answering nothing, a value, or a promise (a
    // thenable) that settles when the reload has ended; a throw or a rejection fails.
    property var refreshAction: null
    // The scrollable content, and the view shown above it that does not scroll.
    property Item child: null
    property Item pinnedHeader: null
    // The content's scroll view.
    property Flickable scrollController: null
    // Any change asks for an automatic refresh even when the page is not loading; above
    // 0 at creation it asks for one at once.
    property int autoRefreshToken: 0

    // The state, readable for checks of the view.
    readonly property bool inProgress: _inProgress
    readonly property bool revealing: _revealing
    readonly property bool autoDone: _autoDone
    readonly property bool pullStartedAtTop: _pullStartedAtTop
    readonly property bool canFinish: _canFinish
    readonly property string result: _result
    readonly property int pressedPointers: _activePointers.length
    readonly property bool active: _routeCurrent && visible

    // Ease-out: the standard cubic Bézier (0, 0, 0.58, 1).
    readonly property var _easeOut: [0, 0, 0.58, 1, 1, 1]
    property bool _autoDone: false
    property bool _autoScheduled: false
    property bool _pendingForce: false
    property bool _inProgress: false
    property bool _revealing: false
    property bool _canFinish: true
    property string _result: "none"
    property var _activePointers: []
    property bool _pullStartedAtTop: false
    property bool _wasRefreshing: false
    // Outlives the control, so that callbacks arriving after removal find it gone.
    property var _guard: ({ alive: true })
    // The route view holding the control, if any: a page of the navigator knows its route id.
    readonly property bool _routeCurrent: {
        let host = control.parent
        while (host && host.routeId === undefined) host = host.parent
        if (!host) return true
        const routes = AppNavigator.routes
        return routes.length > 0 && routes[routes.length - 1].id === host.routeId
    }

    function _allowHeaderOverscroll() {
        return pinnedHeader === null || _revealing || _inProgress || _pullStartedAtTop
    }

    function _minimum() { return refreshView.minimum }

    function _recordPullStart() {
        _pullStartedAtTop = !!scrollController && scrollController.contentY <= _minimum()
    }

    function _afterFrame(task) {
        const guard = _guard
        AfterNextFrame.run(control, () => { if (guard.alive) task() })
    }

    function _scheduleAutomaticRefreshIfNeeded(force) {
        force = !!force
        if (!refreshing && !force) return
        if (_inProgress || _revealing) return
        if (_autoDone && !force) return
        if (force) _pendingForce = true
        if (_autoScheduled) return
        _autoScheduled = true
        _afterFrame(() => control._checkAutomaticRefresh())
    }

    function _checkAutomaticRefresh() {
        _autoScheduled = false
        const force = _pendingForce
        _pendingForce = false
        if (!refreshing && !force) return
        if (_autoDone && !force) return
        if (_inProgress || _revealing || !active || _activePointers.length > 0) return
        if (scrollController && (scrollController.moving || scrollController.contentY !== _minimum())) return
        _autoDone = true
        _revealing = true
        _revealAutomaticRefresh()
    }

    function _revealAutomaticRefresh() {
        const guard = _guard
        const pinned = pinnedHeader !== null
        refreshController.callRefresh(scrollController, pinned ? 0 : 250, _easeOut, () => {
            if (guard.alive && control._revealing) revealTimer.restart()
        })
    }

    function _retryReveal() {
        if (!refreshing || !active || !_revealing || _inProgress || _activePointers.length > 0) return
        if (!scrollController || scrollController.moving || scrollController.contentY > _minimum()) return
        const state = refreshController.headerState
        if (state && ["processing", "processed", "done"].includes(state.mode)) return
        refreshController.callRefresh(scrollController)
    }

    // The component's refresh action; answers a promise that fails as refreshAction fails.
    function _handleRefresh() {
        if (_inProgress) return undefined
        revealTimer.stop()
        recoveryTimer.stop()
        _inProgress = true
        const automatic = _revealing
        _revealing = false
        _canFinish = !automatic
        if (automatic) minimumDisplayTimer.restart()
        if (automatic && !refreshing) {
            _result = "success"
            _scheduleFinish()
            return undefined
        }
        const guard = _guard
        const settle = (outcome) => {
            if (!guard.alive) return
            control._result = outcome
            control._scheduleFinish()
        }
        let reload
        try {
            reload = typeof refreshAction === "function" ? refreshAction() : undefined
        } catch (error) {
            settle("fail")
            return Promise.reject(error)
        }
        return Promise.resolve(reload).then(() => settle("success"), (error) => {
            settle("fail")
            throw error
        })
    }

    function _scheduleFinish() {
        _afterFrame(() => {
            if (control.refreshing || control._result === "none" || !control._canFinish) return
            refreshController.finishRefresh(control._result)
            control._result = "none"
            control._inProgress = false
            control._scheduleCompletedRefreshRecovery()
        })
    }

    function _scheduleCompletedRefreshRecovery() {
        const state = refreshController.headerState
        recoveryTimer.interval = (state ? state.processedDuration : 1000) + 500
        recoveryTimer.restart()
    }

    function _recoverCompletedRefresh() {
        if (!active || _inProgress || refreshing) return
        const state = refreshController.headerState
        if (!state || state.mode !== "done" || state.isDragging) return
        if (!scrollController || scrollController.moving) return
        if (!(scrollController.contentY < _minimum())) return
        recoveryAnimation.to = _minimum()
        recoveryAnimation.restart()
    }

    onRefreshingChanged: {
        if (!refreshing) {
            if (_result !== "none") _scheduleFinish()
            _autoDone = false
        } else if (!_wasRefreshing) {
            _scheduleAutomaticRefreshIfNeeded()
        }
        _wasRefreshing = refreshing
    }
    onAutoRefreshTokenChanged: _scheduleAutomaticRefreshIfNeeded(true)
    onActiveChanged: if (active) _afterFrame(() => control._recoverCompletedRefresh())
    onChildChanged: if (child) { child.parent = childSlot; child.anchors.fill = childSlot }
    onPinnedHeaderChanged: if (pinnedHeader) { pinnedHeader.parent = pinnedSlot; pinnedHeader.width = Qt.binding(() => pinnedSlot.width) }

    Component.onCompleted: {
        _wasRefreshing = refreshing
        if (child) { child.parent = childSlot; child.anchors.fill = childSlot }
        if (pinnedHeader) { pinnedHeader.parent = pinnedSlot; pinnedHeader.width = Qt.binding(() => pinnedSlot.width) }
        _scheduleAutomaticRefreshIfNeeded(autoRefreshToken > 0)
    }
    Component.onDestruction: {
        _guard.alive = false
        revealTimer.stop()
        minimumDisplayTimer.stop()
        recoveryTimer.stop()
        recoveryAnimation.stop()
        refreshController.view = null
    }

    PullRefreshController { id: refreshController }

    ClockTimer {
        id: revealTimer
        objectName: "revealTimer"
        interval: 300
        onTriggered: control._retryReveal()
    }
    ClockTimer {
        id: minimumDisplayTimer
        objectName: "minimumDisplayTimer"
        interval: 400
        onTriggered: {
            control._canFinish = true
            control._scheduleFinish()
        }
    }
    ClockTimer {
        id: recoveryTimer
        objectName: "recoveryTimer"
        interval: 1500
        onTriggered: control._recoverCompletedRefresh()
    }

    NumberAnimation {
        id: recoveryAnimation
        target: control.scrollController
        property: "contentY"
        duration: 200
        easing.type: Easing.BezierSpline
        easing.bezierCurve: control._easeOut
    }

    // The shared classic header, set up as `getClassicRefreshHeader` gives it.
    ClassicRefreshHeader {
        id: classicHeader
        objectName: "refreshHeader"
        clamping: control.pinnedHeader !== null
        position: control.pinnedHeader !== null ? "locator" : "above"
        maxOverOffset: control.pinnedHeader !== null ? 120 : Infinity
    }

    TopStartRefreshPhysics {
        id: topStartPhysics
        parentPhysics: refreshView.headerPhysics
        allowHeaderOverscroll: () => control._allowHeaderOverscroll()
    }

    PointerTracker {
        anchors.fill: parent
        onPointerDown: (pointId) => {
            if (control._activePointers.length === 0) control._recordPullStart()
            if (!control._activePointers.includes(pointId)) control._activePointers = control._activePointers.concat([pointId])
        }
        onPointerUp: (pointId) => control._activePointers = control._activePointers.filter(p => p !== pointId)
        onPointerSignal: control._pullStartedAtTop = false

        PullRefreshView {
            id: refreshView
            objectName: "pullRefreshView"
            anchors.fill: parent
            controller: refreshController
            header: classicHeader
            headerLocator: control.pinnedHeader !== null ? locator : null
            scrollView: control.scrollController
            refreshAction: () => control._handleRefresh()
            callRefreshOverOffset: 20
            physics: topStartPhysics

            RefreshHeaderLocator {
                id: locator
                width: parent.width
                z: 2
            }
            Item {
                id: pinnedSlot
                width: parent.width
                height: control.pinnedHeader ? control.pinnedHeader.height : 0
                z: 1
                // With the content held at its top, the open indicator pushes the
                // pinned header down over the gap it leaves.
                transform: Translate { y: control.pinnedHeader !== null ? refreshView.overOffset : 0 }
            }
            Item {
                id: childSlot
                y: pinnedSlot.height
                width: parent.width
                height: parent.height - y
            }
        }
    }
}
