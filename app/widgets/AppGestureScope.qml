// Around the whole window: a tap on a spot that no control takes drops the keyboard
// focus (a text field loses its cursor), and dragging such a spot moves the window
// through `panStartAction` (the window has no system title bar).
import QtQuick

Item {
    id: scope

    default property alias content: holder.data
    // Starts moving the window with the pointer; the application passes the window
    // plug-in's drag start.
    property var panStartAction: null

    // Drops the focus of a focused item inside, unless a focus scope holds the focus
    // itself (the navigator's view, a route's view): that focus is the screen's, which
    // takes its keys (Esc for the back action), not a field's.
    function dropFocus() {
        const focused = scope.Window.activeFocusItem
        if (!focused || focused === holder || focused instanceof FocusScope) return
        for (let item = focused.parent; item; item = item.parent) {
            if (item === holder) {
                focused.focus = false
                return
            }
        }
    }

    // Beneath the content: it gets only the presses that no control inside takes.
    MouseArea {
        objectName: "emptySpotArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        property point pressPoint
        property bool panning: false

        onPressed: (mouse) => {
            pressPoint = Qt.point(mouse.x, mouse.y)
            panning = false
        }
        onPositionChanged: (mouse) => {
            if (!pressed || panning) return
            const distance = Qt.styleHints.startDragDistance
            if (Math.abs(mouse.x - pressPoint.x) < distance && Math.abs(mouse.y - pressPoint.y) < distance) return
            panning = true
            if (typeof scope.panStartAction === "function") scope.panStartAction()
        }
        onClicked: if (!panning) scope.dropFocus()
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
