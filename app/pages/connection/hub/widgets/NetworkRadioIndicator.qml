// A row's radio mark: a 16-pixel ring with an 8-pixel dot inside when selected. In manage
// mode ring and dot are muted; otherwise the ring is the primary colour when selected and
// light grey when not. Colour changes fade over 120 ms.
import QtQuick
import Lumvale

Rectangle {
    id: indicator

    property bool isSelected: false
    property bool isManaging: false
    readonly property color markColor: isManaging ? "#ffc9cdd4" : (isSelected ? BaseColor.primary : "#ffd0d3d9")

    width: 16
    height: 16
    radius: 8
    color: "transparent"
    border.width: 1.5
    border.color: markColor
    Behavior on border.color { ColorAnimation { duration: 120 } }

    Rectangle {
        objectName: "radioDot"
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        visible: indicator.isSelected
        color: indicator.markColor
    }
}
