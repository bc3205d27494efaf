// What a caller asks of a `PullRefreshView`: start a refresh on a scroll view, finish the
// running one, and read the header's state. Given to exactly one view, which attaches
// itself; until then every request does nothing.
import QtQml

QtObject {
    // The view it controls; set by the view.
    property var view: null

    // { mode, isDragging, processedDuration } of the view's header; null without one.
    readonly property var headerState: view ? view.headerState : null

    // Opens the header on `scrollView` (animated over `duration` ms with `easing`, an
    // Easing type or a cubic Bézier's control points, when duration is above 0; else at once) and starts refreshing;
    // `done` runs when the request completes, whatever it did.
    function callRefresh(scrollView, duration, easing, done) {
        if (view) view.callRefresh(scrollView, duration, easing, done)
        else if (done) done()
    }

    // Closes the running refresh with "success" or "fail".
    function finishRefresh(result) {
        if (view) view.finishRefresh(result)
    }
}
