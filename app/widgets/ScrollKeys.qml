// The keys that scroll a reading view, as in a desktop reader: Up and Down move `view` by
// `step`, Page Up and Page Down by its height less one step, Home and End to its ends.
// The view's own item or an item around it hands its key presses to `keyPressed`.
import QtQuick

QtObject {
    property Flickable view: null
    property real step: 48

    // Handles and accepts `event` when it is one of these keys without modifiers.
    function keyPressed(event) {
        if (!view || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier) return
        const page = Math.max(step, view.height - step)
        switch (event.key) {
        case Qt.Key_Up: scrollBy(-step); break
        case Qt.Key_Down: scrollBy(step); break
        case Qt.Key_PageUp: scrollBy(-page); break
        case Qt.Key_PageDown: scrollBy(page); break
        case Qt.Key_Home: toEnd(false); break
        case Qt.Key_End: toEnd(true); break
        default: return
        }
        event.accepted = true
    }

    function scrollBy(distance) {
        const top = view.originY
        const bottom = Math.max(top, top + view.contentHeight - view.height)
        view.cancelFlick()
        view.contentY = Math.min(Math.max(view.contentY + distance, top), bottom)
    }

    // A list lays out only what it shows: it finds its own ends, whose place it knows.
    function toEnd(last) {
        view.cancelFlick()
        if (last && typeof view.positionViewAtEnd === "function") view.positionViewAtEnd()
        else if (!last && typeof view.positionViewAtBeginning === "function") view.positionViewAtBeginning()
        else view.contentY = last ? Math.max(view.originY, view.originY + view.contentHeight - view.height) : view.originY
    }
}
