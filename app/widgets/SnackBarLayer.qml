// The bottom message bar of the page frame: the snack bar's message in a dark bar along
// the bottom of the window, above the pages and dialogs. It takes no input, so the screen
// below stays usable while it shows.
import QtQuick
import Lumvale

Item {
    id: layer
    objectName: "snackBarLayer"

    anchors.fill: parent

    Rectangle {
        objectName: "snackBar"
        visible: SnackBar ? SnackBar.shown : false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(48, label.implicitHeight + 28)
        color: "#ff323232"

        Text {
            id: label
            objectName: "snackBarText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: SnackBar ? SnackBar.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 14
        }
    }
}
