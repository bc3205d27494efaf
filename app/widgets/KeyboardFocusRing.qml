// The mark of the control that the keyboard reached: a 2-pixel accent line 4 outside its
// parent's edges, its corners following the parent's `cornerRadius`.
import QtQuick

Rectangle {
    property real cornerRadius: 0

    objectName: "keyboardFocusRing"
    anchors.fill: parent
    anchors.margins: -4
    radius: cornerRadius > 0 ? cornerRadius + 4 : 0
    color: "transparent"
    border.width: 2
    border.color: "#ff5271ec"
}
