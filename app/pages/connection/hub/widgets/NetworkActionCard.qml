// A bordered card with an icon above a one-line label; inert when not enabled. While it can
// act it is a Tab stop, and Space, Enter or Return do what a tap does.
import QtQuick
import Lumvale

Rectangle {
    id: card

    property string icon
    property string label
    property real labelWidth: width - 24
    property bool cardEnabled: true
    property var tapAction: null

    height: 72
    radius: 12
    color: "white"
    border.width: 1
    border.color: BaseColor.divider
    opacity: cardEnabled ? 1 : 0.5

    Column {
        anchors.centerIn: parent
        spacing: 6
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            sourceSize: Qt.size(48, 48)
            source: card.icon
        }
        Text {
            objectName: "actionCardLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, card.labelWidth)
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.label
            color: BaseColor.primary
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
    // Only watches presses: a click looks and works as the area below makes it.
    OxPressable {
        objectName: "actionCardStop"
        anchors.fill: parent
        enabled: card.cardEnabled
        feedbackOnly: true
        pressedOpacity: 1
        keyboardStop: true
        focusRadius: card.radius
        tapAction: card.tapAction
    }
    MouseArea {
        anchors.fill: parent
        enabled: card.cardEnabled && typeof card.tapAction === "function"
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.tapAction()
    }
}
