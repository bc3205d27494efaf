// A pull-to-refresh container over a `Flickable` (`scrollView`): pulling the content
// past its top opens the header; releasing it past the header's trigger distance holds
// the header open and calls `refreshAction`; the refresh stays in progress until the
// controller finishes it, then the header shows the outcome for its processed display
// time and is done. It does not move the content back by itself then: the open header
// stays until the user or the caller moves the content to its top, and only then gives
// up the space it held (a user's release also gives it up, the content springing back).
// Every move of the content passes `physics`, the boundary rule (the header's own rule,
// the maximum over-scroll, by default; a caller wraps it by giving a rule whose parent
// is `headerPhysics`).
// Positions: the scroll view's `contentY`; its top (`minimum`) is where the content
// rests unpulled.
import QtQuick
import Lumvale

Item {
    id: view

    property PullRefreshController controller
    property ClassicRefreshHeader header
    // Where the header is drawn when its position is "locator".
    property Item headerLocator: null
    property Flickable scrollView
    // Called when the header starts refreshing, after a pull or a `callRefresh`.
    property var refreshAction: null
    // How far past the trigger distance a started refresh opens the header.
    property real callRefreshOverOffset: 20
    readonly property RefreshHeaderPhysics headerPhysics: RefreshHeaderPhysics {
        maxOverOffset: view.header ? view.header.maxOverOffset : Infinity
    }
    property RefreshScrollPhysics physics: headerPhysics

    // The top of the content, without the space the header holds.
    readonly property real minimum: scrollView ? scrollView.originY - _baseTopMargin : 0
    // How far the content is now past its top.
    readonly property real overOffset: scrollView ? Math.max(0, minimum - scrollView.contentY) : 0
    readonly property string mode: _mode
    readonly property string result: _result
    readonly property var headerState: header ? {
        "mode": _mode,
        "isDragging": !!scrollView && scrollView.dragging,
        "processedDuration": header.processedDuration
    } : null

    default property alias content: holder.data

    clip: true

    property string _mode: "inactive"
    property string _result: "none"
    property Flickable _attached: null
    property real _baseTopMargin: 0
    property real _pixels: 0
    property bool _adjusting: false
    property var _revealDone: null

    function callRefresh(target, duration, easing, done) {
        const flickable = target || scrollView
        if (!flickable || flickable !== scrollView || !header || (_mode !== "inactive" && _mode !== "drag")) {
            if (done) done()
            return
        }
        const to = minimum - (header.triggerOffset + callRefreshOverOffset)
        if (duration > 0) {
            _revealDone = done || null
            revealAnimation.to = to
            revealAnimation.duration = duration
            if (Array.isArray(easing)) {
                revealAnimation.easing.type = Easing.BezierSpline
                revealAnimation.easing.bezierCurve = easing
            } else {
                revealAnimation.easing.type = easing === undefined ? Easing.OutCubic : easing
            }
            revealAnimation.restart()
            return
        }
        flickable.cancelFlick()
        flickable.contentY = to
        _startRefresh()
        if (done) done()
    }

    function finishRefresh(result) {
        if (_mode !== "ready" && _mode !== "processing") return
        _result = result === "fail" ? "fail" : "success"
        _mode = "processed"
        // The message tells when the data was last brought up to date: a failure leaves it.
        if (_result === "success") header.lastRefreshTime = ViewClock.now()
        processedTimer.restart()
    }

    function _startRefresh() {
        _mode = "ready"
        _hold(header.triggerOffset)
        scrollView.returnToBounds()
        _mode = "processing"
        if (typeof refreshAction !== "function") return
        const outcome = refreshAction()
        if (outcome && typeof outcome.then === "function") {
            // A refresh that failed shows so in the header, which its controller finishes:
            // it is no warning for the terminal.
            outcome.then(undefined, () => {})
        }
    }

    function _hold(space) {
        if (!scrollView) return
        _adjusting = true
        scrollView.topMargin = _baseTopMargin + space
        _adjusting = false
        _pixels = scrollView.contentY
    }

    function _attach() {
        if (_attached === scrollView) return
        if (_attached) {
            _hold(0)
        }
        _attached = scrollView
        if (scrollView) {
            _baseTopMargin = scrollView.topMargin
            _pixels = scrollView.contentY
        }
    }

    // Every move of the content, the user's or anyone's, passes the boundary rule.
    function _boundContent() {
        if (_adjusting || !scrollView) return
        const value = scrollView.contentY
        const refused = physics ? physics.applyBoundaryConditions(_pixels, minimum, value) : 0
        if (refused !== 0) {
            _adjusting = true
            scrollView.contentY = value - refused
            _adjusting = false
        }
        _pixels = scrollView.contentY
        _followPull()
    }

    function _followPull() {
        if (_mode === "inactive" || _mode === "drag" || _mode === "armed") {
            if (scrollView.dragging && overOffset > 0) _mode = overOffset >= header.triggerOffset ? "armed" : "drag"
            else if (overOffset <= 0) _mode = "inactive"
        } else if (_mode === "done" && overOffset <= 0) {
            _hold(0)
            _mode = "inactive"
            _result = "none"
        }
    }

    function _placeHeader() {
        if (!header) return
        if (header.position === "locator" && headerLocator) {
            header.parent = headerLocator
            header.x = 0
            header.y = 0
            header.width = Qt.binding(() => view.headerLocator ? view.headerLocator.width : 0)
        } else {
            header.parent = view
            header.z = 1
            header.x = Qt.binding(() => view.scrollView ? view.scrollView.mapToItem(view, 0, 0).x : 0)
            header.y = Qt.binding(() => view.scrollView ? view.scrollView.mapToItem(view, 0, 0).y : 0)
            header.width = Qt.binding(() => view.scrollView ? view.scrollView.width : view.width)
        }
    }

    onScrollViewChanged: _attach()
    onHeaderChanged: _placeHeader()
    onHeaderLocatorChanged: _placeHeader()
    onControllerChanged: if (controller) controller.view = view
    Component.onCompleted: {
        _attach()
        _placeHeader()
        if (controller) controller.view = view
    }
    Component.onDestruction: {
        processedTimer.stop()
        revealAnimation.stop()
        if (controller && controller.view === view) controller.view = null
    }

    Binding { target: view.header; property: "mode"; value: view._mode; when: view.header !== null }
    Binding { target: view.header; property: "result"; value: view._result; when: view.header !== null }
    Binding { target: view.header; property: "offset"; value: view.overOffset; when: view.header !== null }

    Connections {
        target: view.scrollView
        function onContentYChanged() { view._boundContent() }
        function onOriginYChanged() { view._boundContent() }
        function onDraggingChanged() {
            if (view.scrollView.dragging) return
            if (view._mode === "armed") view._startRefresh()
            else if (view._mode === "done") view._hold(0)
            view._followPull()
        }
    }

    NumberAnimation {
        id: revealAnimation
        target: view.scrollView
        property: "contentY"
        onFinished: {
            const done = view._revealDone
            view._revealDone = null
            if (view._mode === "inactive" || view._mode === "drag") view._startRefresh()
            if (done) done()
        }
    }

    ClockTimer {
        id: processedTimer
        interval: view.header ? view.header.processedDuration : 1000
        onTriggered: {
            view._mode = "done"
            view._followPull()
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
