// The application's tappable area: dims its content to `pressedOpacity` while pressed
// (80 ms each way) and shows the hand cursor. With `feedbackOnly` it only watches presses
// and leaves them to the content (buttons inside). Disabled, it neither reacts nor dims.
// Without `tapAction` (and without `feedbackOnly`) the content is shown, not tappable.
import QtQuick
import Lumvale

Item {
    id: pressable

    property bool feedbackOnly: false
    // Run on a completed tap.
    property var tapAction: null
    property real pressedOpacity: 0.72
    default property alias content: body.data
    readonly property bool pressed: enabled && (feedbackOnly ? watcher.active : tap.pressed)
    readonly property bool tappable: enabled && !feedbackOnly && typeof tapAction === "function"
    readonly property int cursorShape: tappable ? Qt.PointingHandCursor : Qt.ArrowCursor

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    Item {
        id: body
        objectName: "body"
        anchors.fill: parent
        opacity: pressable.pressed ? pressable.pressedOpacity : 1
        Behavior on opacity { NumberAnimation { duration: 80 } }
    }

    // Above the content, so it sees a press first; it only watches (a passive grab), so
    // the press goes on to the content.
    Item {
        anchors.fill: parent
        z: 1
        PointHandler {
            id: watcher
            enabled: pressable.feedbackOnly
        }
    }

    // Over the whole rectangle, also where the content is transparent. A press dragged
    // off is cancelled and runs nothing.
    TapHandler {
        id: tap
        enabled: pressable.tappable
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: pressable.tapAction()
    }

    HoverHandler {
        enabled: pressable.tappable
        cursorShape: pressable.cursorShape
    }
}
