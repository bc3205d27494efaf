// The hub's connecting page: the looping circle animation between its two pictures in a
// 200 square, and the waiting line 24 below it, centred in the space and moved 32 up.
import QtQuick
import Lumvale

Item {
    id: connecting

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -32
        spacing: 24

        Item {
            objectName: "hub-connecting-square"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 200

            Image {
                objectName: "hub-connecting-row"
                anchors.centerIn: parent
                width: 120
                height: 120
                sourceSize: Qt.size(240, 240)
                source: "qrc:/asset/png/icons/green_row.png"
            }
            CircleAnimation {
                objectName: "hub-connecting-circles"
                anchors.fill: parent
            }
            Image {
                objectName: "hub-connecting-picture"
                anchors.centerIn: parent
                width: 40
                height: 40
                sourceSize: Qt.size(80, 80)
                source: "qrc:/asset/svg/svg_connecting_animation_bg.svg"
            }
        }

        Text {
            objectName: "hub-connecting-text"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("scan_connectingPleaseWait")
            textFormat: Text.PlainText
            color: BaseColor.blactSubText
            font.pixelSize: 14
        }
    }
}
