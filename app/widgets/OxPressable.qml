// The application's tappable area: dims its content to `pressedOpacity` while pressed
// (80 ms each way) and shows the hand cursor. With `feedbackOnly` it only watches presses
// and leaves them to the content (buttons inside). Disabled, it neither reacts nor dims.
// Without `tapAction` (and without `feedbackOnly`) the content is shown, not tappable.
// `behavior` says where a tap is caught: Opaque, the whole rectangle (also where the
// content is transparent); DeferToChild, only where the content draws something.
// With `keyboardStop` it is also a stop of the Tab chain: reached by the keyboard it
// shows a ring around it (corners after `focusRadius`; `focusOutset` from its edges, inside
// them when negative) and scrolls into view, and Space, Enter or Return run `tapAction`;
// with `feedbackOnly`, where the content takes the taps itself, `tapAction` is what the
// keys run. While it has no `tapAction` the keys would do nothing, so it is no stop.
import QtQuick
import Lumvale

Item {
    id: pressable

    enum Behavior { Opaque, DeferToChild }

    property bool feedbackOnly: false
    // Run on a completed tap.
    property var tapAction: null
    property int behavior: OxPressable.Opaque
    property real pressedOpacity: 0.72
    property bool keyboardStop: false
    property real focusRadius: 0
    property real focusOutset: 4
    // The item whose edges the ring follows: the area itself, or one around it and the
    // words it ends, where no room between them holds a ring (a link after a question).
    property Item focusFrame: pressable
    // The outset for a control whose letters reach its edges (a link, a text button): the
    // ring then keeps clear of them.
    readonly property real textFocusOutset: 6
    default property alias content: body.data
    readonly property bool pressed: enabled && (feedbackOnly ? watcher.active : tap.pressed)
    readonly property bool tappable: enabled && !feedbackOnly && typeof tapAction === "function"
    readonly property int cursorShape: tappable ? Qt.PointingHandCursor : Qt.ArrowCursor

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    readonly property bool keyRunnable: keyboardStop && enabled && typeof tapAction === "function"
    // Qt refuses to take the flag from the item that holds the keyboard; it goes once the
    // keyboard has left.
    activeFocusOnTab: keyRunnable || activeFocus
    function keyPressed(event) {
        if (!pressable.keyRunnable) return
        event.accepted = true
        if (!event.isAutoRepeat) pressable.tapAction()
    }
    Keys.onSpacePressed: (event) => keyPressed(event)
    Keys.onReturnPressed: (event) => keyPressed(event)
    Keys.onEnterPressed: (event) => keyPressed(event)

    FocusReveal { target: pressable.keyboardStop ? pressable : null }

    // Narrows the area's own hit test (the tap and the hover cursor below); the content's
    // items still get their presses, as nothing here clips.
    containmentMask: behavior === OxPressable.DeferToChild ? contentMask : null

    ContentHitMask {
        id: contentMask
        content: body
    }

    Item {
        id: body
        objectName: "body"
        anchors.fill: parent
        opacity: pressable.pressed ? pressable.pressedOpacity : 1
        Behavior on opacity { NumberAnimation { duration: 80 } }
    }

    // Only the keyboard gives the area the focus: a tap leaves it where it was.
    KeyboardFocusRing {
        parent: pressable.focusFrame
        visible: pressable.activeFocus
        cornerRadius: pressable.focusRadius
        outset: pressable.focusOutset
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
