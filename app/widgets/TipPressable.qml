// A pressable that shows `tooltip`, when there is one, while the pointer rests on it and
// while it has the keyboard (only the keyboard gives a pressable the focus), so a Tab
// stop tells by keys what it tells the pointer; the tip goes when the keyboard leaves.
// With `pressPutsTipAway` a press puts the tip away until the pointer has left: what the
// press opens (a dialog, mostly) comes up beneath a pointer that has not moved, which
// would keep the tip on top of it. A control that acts in place (a toggle) keeps it.
import QtQuick
import QtQuick.Controls
import Lumvale

OxPressable {
    id: tipPressable

    property string tooltip
    property bool pressPutsTipAway: true
    property bool _tipPutAway: false

    onPressedChanged: if (pressed && pressPutsTipAway) _tipPutAway = true

    HoverHandler {
        id: tipHover
        onHoveredChanged: if (!hovered) tipPressable._tipPutAway = false
    }
    ToolTip.visible: tooltip !== "" && ((tipHover.hovered && !_tipPutAway) || activeFocus)
    ToolTip.text: tooltip
}
