// The mark of the control that the keyboard reached: a 2-pixel accent line `outset` (4)
// outside its parent's edges, its corners following the parent's `cornerRadius`. A control
// that spans a clipping panel edge to edge gives a negative `outset`, so the line runs
// inside its edges where the panel cannot cut it.
import QtQuick

Rectangle {
    property real cornerRadius: 0
    property real outset: 4

    objectName: "keyboardFocusRing"
    anchors.fill: parent
    anchors.margins: -outset
    radius: cornerRadius > 0 ? Math.max(0, cornerRadius + outset) : 0
    color: "transparent"
    border.width: 2
    border.color: "#ff5271ec"
}
