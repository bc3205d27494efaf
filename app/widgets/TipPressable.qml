// A pressable that shows `tooltip`, when there is one, while the pointer rests on it.
import QtQuick
import QtQuick.Controls
import Lumvale

OxPressable {
    property string tooltip

    HoverHandler { id: tipHover }
    ToolTip.visible: tooltip !== "" && tipHover.hovered
    ToolTip.text: tooltip
}
