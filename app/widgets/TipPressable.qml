// A pressable that shows `tooltip`, when there is one, while the pointer rests on it and
// while it has the keyboard (only the keyboard gives a pressable the focus), so a Tab
// stop tells by keys what it tells the pointer; the tip goes when the keyboard leaves.
// With `pressPutsTipAway` a press puts the tip away until the pointer has left: what the
// press opens (a dialog, mostly) comes up beneath a pointer that has not moved, which
// would keep the tip on top of it. A control that acts in place (a toggle) keeps it.
// The tip keeps clear of the keyboard's ring: above the control (below it where the
// window has no room above) or, with `tipBeside`, before it at its height, for a control
// in a bar whose neighbours above and below are what the person reads (a list's top line).
// Every tip of the application is shown through here: while this one shows, it places the
// one tip that the window shares, and gives the place back when it goes.
import QtQuick
import QtQuick.Controls
import Lumvale

OxPressable {
    id: tipPressable

    property string tooltip
    property bool pressPutsTipAway: true
    property bool tipBeside: false
    property bool _tipPutAway: false

    onPressedChanged: if (pressed && pressPutsTipAway) _tipPutAway = true

    HoverHandler {
        id: tipHover
        onHoveredChanged: if (!hovered) tipPressable._tipPutAway = false
    }
    ToolTip.visible: tooltip !== "" && ((tipHover.hovered && !_tipPutAway) || activeFocus)
    ToolTip.text: tooltip

    // From the control's edge to the tip: past the ring's outer line, with the room that
    // the tip keeps from a control without one.
    readonly property real _tipClearance: Math.max(0, focusOutset) + 3
    readonly property QtObject _tip: ToolTip.toolTip
    Binding {
        target: tipPressable._tip
        when: tipPressable.tipBeside && tipPressable.ToolTip.visible
        property: "x"
        value: -tipPressable._tip.implicitWidth - tipPressable._tipClearance
    }
    Binding {
        target: tipPressable._tip
        when: tipPressable.ToolTip.visible
        property: "y"
        value: tipPressable.tipBeside ? (tipPressable.height - tipPressable._tip.implicitHeight) / 2
                                      : -tipPressable._tip.implicitHeight - tipPressable._tipClearance
    }
}
