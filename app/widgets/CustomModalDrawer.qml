// A panel that slides in over its caller's page, behind it a dimmed barrier. The caller
// places it over the page while its own open state is set and removes it in `onClose`.
// It opens over 350 ms from its creation; a click on the barrier (when
// `barrierDismissible`) or the back action (Esc, the mouse's back button, which it
// keeps from the navigator) runs the same 350 ms backwards and then emits `close`, once,
// if it is still on screen, with the keyboard back where it was before. Only the
// side-panel layout is drawn: the panel takes `widthFactor` of the width and the full
// height at the left or right, or the full width and its content's height (at most half
// the window) at the bottom. While it is open, Tab and Shift+Tab go round its own stops
// (TabFence), never the page's under it.
import QtQuick
import Lumvale

TabFence {
    id: drawer
    objectName: "modalDrawer"

    property int direction: ModalDirection.Left
    property bool barrierDismissible: true
    property real widthFactor: 0.5
    default property alias child: body.data
    // The controller's value: 0 closed, 1 open.
    property real progress: 0
    readonly property bool closing: _closing
    property bool _closing: false
    readonly property real fade: ModalDrawerCurves.fade(progress)
    readonly property real slide: ModalDrawerCurves.slide(progress)
    signal close()

    // Closes the drawer; a request while it is closing changes nothing.
    function requestClose() {
        if (_closing) return
        _closing = true
        opening.stop()
        closingMotion.duration = 350 * progress
        closingMotion.start()
    }

    anchors.fill: parent
    focus: true
    // Where the keyboard was before the drawer took it.
    property Item _focusBefore: null
    Component.onCompleted: {
        _focusBefore = drawer.Window.activeFocusItem
        // After the turn that placed the page, which gives the page the focus.
        Qt.callLater(drawer.forceActiveFocus)
        opening.start()
    }
    // The keyboard goes back where it was, unless it has left the drawer meanwhile (a page
    // opened from the drawer keeps it); also while another window is active.
    function _handBackKeyboard() {
        if (drawer.holdsKeyboard() && _focusBefore && _focusBefore.visible && _focusBefore.enabled) _focusBefore.forceActiveFocus()
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; requestClose() }
    Keys.onBackPressed: (event) => { event.accepted = true; requestClose() }

    NumberAnimation { id: opening; target: drawer; property: "progress"; from: 0; to: 1; duration: 350 }
    NumberAnimation {
        id: closingMotion
        target: drawer
        property: "progress"
        to: 0
        onFinished: {
            if (!drawer.visible || !drawer.Window.window) return
            drawer._handBackKeyboard()
            drawer.close()
        }
    }

    Rectangle {
        objectName: "drawerBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5 * drawer.fade)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: (mouse) => {
                if (mouse.button === Qt.BackButton || (mouse.button === Qt.LeftButton && drawer.barrierDismissible))
                    drawer.requestClose()
            }
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Item {
        id: panel
        objectName: "drawerPanel"
        readonly property bool atBottom: drawer.direction === ModalDirection.Bottom
        readonly property real hidden: 1 - drawer.slide

        width: atBottom ? drawer.width : drawer.width * drawer.widthFactor
        height: atBottom ? Math.min(body.childrenRect.height, drawer.height / 2) : drawer.height
        x: drawer.direction === ModalDirection.Left ? -hidden * width
           : drawer.direction === ModalDirection.Right ? drawer.width - width + hidden * width
           : 0
        y: atBottom ? drawer.height - height + hidden * height : 0

        // A soft shadow along the edge that faces the middle.
        Rectangle {
            objectName: "drawerShadow"
            width: panel.atBottom ? panel.width : 12
            height: panel.atBottom ? 12 : panel.height
            x: drawer.direction === ModalDirection.Left ? panel.width : drawer.direction === ModalDirection.Right ? -width : 0
            y: panel.atBottom ? -height : 0
            gradient: Gradient {
                orientation: panel.atBottom ? Gradient.Vertical : Gradient.Horizontal
                GradientStop {
                    position: 0
                    color: drawer.direction === ModalDirection.Left ? "#29000000" : "transparent"
                }
                GradientStop {
                    position: 1
                    color: drawer.direction === ModalDirection.Left ? "transparent" : "#29000000"
                }
            }
        }
        // Corner radius 16 on the corners that face the middle: the rounded box reaches
        // past the outer edges, which the clip cuts straight.
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                objectName: "drawerSurface"
                x: drawer.direction === ModalDirection.Left ? -radius : 0
                width: parent.width + (panel.atBottom ? 0 : radius)
                height: parent.height + (panel.atBottom ? radius : 0)
                radius: 16
                color: "white"
            }
        }
        // Clicks on the panel stay off the barrier.
        MouseArea { anchors.fill: parent }
        Item {
            id: body
            objectName: "drawerBody"
            anchors.fill: parent
        }
    }
}
