// A panel that fills its space and says there is nothing to show or that loading
// failed: an optional picture, the title, an optional subtitle and an optional outlined
// button (a Tab stop while it has an action), centred vertically; it scrolls when taller
// than its space.
import QtQuick
import Lumvale

Rectangle {
    id: feedback

    property string title
    // Shown when set (not undefined or null).
    property var subtitle: undefined
    property string buttonText: "Try Again"
    property var pressAction: null
    // A picture's address; none when blank.
    property string image
    property real imageWidth: 160
    property real imageHeight: 160
    property color titleColor: "black"
    property font titleFont: Qt.font({ pixelSize: 18, weight: Font.Bold })
    property bool showButton: false
    property alias backgroundColor: feedback.color
    // The desktop window has no unsafe edges.
    property bool useSafeArea: false
    property real horizontalPadding: 0

    color: "transparent"

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: feedback.horizontalPadding
        anchors.rightMargin: feedback.horizontalPadding
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter

            Image {
                objectName: "feedbackImage"
                visible: feedback.image.trim() !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: feedback.imageWidth
                height: feedback.imageHeight
                sourceSize: Qt.size(width, height)
                source: visible ? feedback.image : ""
            }
            Item { objectName: "imageGap"; width: 1; height: 25; visible: feedback.image.trim() !== "" }
            Text {
                objectName: "feedbackTitle"
                width: parent.width
                text: feedback.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: feedback.titleColor
                font: feedback.titleFont
            }
            Item { width: 1; height: 8; visible: subtitleText.visible }
            Text {
                id: subtitleText
                objectName: "feedbackSubtitle"
                visible: feedback.subtitle !== undefined && feedback.subtitle !== null
                width: parent.width
                text: visible ? feedback.subtitle : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Qt.rgba(0, 0, 0, 0.54)
                font.pixelSize: 14
            }
            Item { width: 1; height: 20; visible: feedback.showButton }
            // A Tab stop while it has an action: Space, Enter or Return press it.
            OxPressable {
                objectName: "feedbackButtonKeys"
                visible: feedback.showButton
                anchors.horizontalCenter: parent.horizontalCenter
                width: button.width
                height: button.height
                feedbackOnly: true
                pressedOpacity: 1
                keyboardStop: true
                focusRadius: button.radius
                tapAction: feedback.pressAction
                Rectangle {
                    id: button
                    objectName: "feedbackButton"
                    width: label.implicitWidth + 48
                    height: Math.max(40, label.implicitHeight + 16)
                    radius: 12
                    color: "white"
                    border.width: 1
                    border.color: "#ff4a69e7"
                    opacity: tap.enabled ? 1 : 0.45
                    Text {
                        id: label
                        objectName: "feedbackButtonLabel"
                        anchors.centerIn: parent
                        text: feedback.buttonText
                        textFormat: Text.PlainText
                        color: "#ff4a69e7"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    TapHandler {
                        id: tap
                        enabled: typeof feedback.pressAction === "function"
                        onTapped: feedback.pressAction()
                    }
                }
            }
        }
    }
}
