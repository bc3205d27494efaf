// Keeps a keyboard stop in sight: when `target` takes the active focus (by Tab, by Enter
// on a "next" field, by a tap), each scrolling view around it scrolls the least that
// shows the target whole with `margin` above and below, within the view's bounds; a
// target taller than its view shows its top. Only vertical scrolling is followed. While
// the target keeps the focus nothing moves, so the user's own scrolling stays.
import QtQuick

QtObject {
    id: reveal

    property Item target: null
    property real margin: 16

    readonly property bool focused: target !== null && target.activeFocus
    onFocusedChanged: if (focused) show()

    function show() {
        let inside = target
        for (let view = target.parent; view; inside = view, view = view.parent) {
            if (view instanceof Flickable && inside === view.contentItem) scroll(view)
        }
    }

    // Positioners lay their children out once a frame; lines that appeared or went since
    // the last frame (a rule under a field) would leave the target's place out of date.
    function layOut(item) {
        for (let i = 0; i < item.children.length; ++i) layOut(item.children[i])
        if (typeof item.forceLayout === "function") item.forceLayout()
    }

    function scroll(view) {
        layOut(view.contentItem)
        const shown = target.mapToItem(view.contentItem, 0, 0, target.width, target.height)
        let contentY = view.contentY
        if (shown.y + shown.height + margin > contentY + view.height)
            contentY = shown.y + shown.height + margin - view.height
        if (shown.y - margin < contentY) contentY = shown.y - margin
        const least = view.originY - view.topMargin
        const most = Math.max(least, view.originY + view.contentHeight + view.bottomMargin - view.height)
        contentY = Math.min(Math.max(contentY, least), most)
        if (contentY !== view.contentY) {
            view.cancelFlick()
            view.contentY = contentY
        }
    }
}
