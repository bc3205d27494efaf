// Fills all its space with the page's decoration: the solid colour when one is given,
// else the page gradient from 0xFFF4F9FD at the top to white at the bottom. The content
// is inset only by the bottom safe-area inset, which the desktop window does not have.
import QtQuick

Item {
    id: background

    // A colour, or undefined for the gradient.
    property var color: undefined
    default property alias child: holder.data
    readonly property bool hasColor: color !== undefined && color !== null

    Rectangle {
        objectName: "pageColor"
        anchors.fill: parent
        visible: background.hasColor
        color: background.hasColor ? background.color : "transparent"
    }
    Rectangle {
        objectName: "pageGradient"
        anchors.fill: parent
        visible: !background.hasColor
        gradient: Gradient {
            GradientStop { position: 0; color: "#fff4f9fd" }
            GradientStop { position: 1; color: "#ffffffff" }
        }
    }
    Item {
        id: holder
        objectName: "pageContent"
        anchors.fill: parent
    }
}
