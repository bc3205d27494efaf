// The two equal stadium buttons of the detail page's own dialogs: an outlined cancel and
// a filled confirm (accent, or `confirmColor`), each a stop of the Tab chain that Space,
// Enter or Return press.
import QtQuick
import Lumvale

Row {
    id: buttons

    property string cancelKey
    property string confirmKey
    property color confirmColor: "#ff5271ec"
    signal cancelled()
    signal confirmed()

    height: 38
    spacing: 12

    OxPressable {
        objectName: buttons.cancelKey
        width: (buttons.width - buttons.spacing) / 2
        height: buttons.height
        keyboardStop: true
        focusRadius: height / 2
        tapAction: () => buttons.cancelled()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "white"
            border.width: 1
            border.color: "#ff5271ec"
            Text {
                anchors.centerIn: parent
                text: qsTrId("base_cancel")
                color: "#ff5271ec"
                font.pixelSize: 16
            }
        }
    }
    OxPressable {
        objectName: buttons.confirmKey
        width: (buttons.width - buttons.spacing) / 2
        height: buttons.height
        keyboardStop: true
        focusRadius: height / 2
        tapAction: () => buttons.confirmed()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: buttons.confirmColor
            Text {
                anchors.centerIn: parent
                text: qsTrId("base_confirm")
                color: "white"
                font.pixelSize: 16
            }
        }
    }
}
