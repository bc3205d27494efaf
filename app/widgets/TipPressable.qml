// A pressable that shows `tooltip`, when there is one, while the pointer rests on it.
// A press puts the tip away until the pointer has left: what the press opens (a dialog,
// mostly) comes up beneath a pointer that has not moved, which would keep the tip on top
// of it. The tip also shows while the control has the keyboard.
import QtQuick
import QtQuick.Controls
import Lumvale

OxPressable {
    id: tipPressable

    property string tooltip
    property bool _tipPutAway: false

    onPressedChanged: if (pressed) _tipPutAway = true

    HoverHandler {
        id: tipHover
        onHoveredChanged: if (!hovered) tipPressable._tipPutAway = false
    }
    ToolTip.visible: tooltip !== "" && ((tipHover.hovered && !_tipPutAway) || activeFocus)
    ToolTip.text: tooltip
}
