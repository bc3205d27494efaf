// The connected page's test action: while connected, a pill outlined in the primary
// blue with the speed-test picture and title, a Tab stop; it takes no room otherwise.
import QtQuick
import Lumvale

Item {
    id: actions

    // The hub's VpnConnectStatus.
    property int vpnStatus: 0
    property var speedTestAction: null

    visible: HubLayout.isConnected(vpnStatus)
    implicitWidth: pill.width
    implicitHeight: visible ? 32 : 0

    OxPressable {
        id: pill
        objectName: "hub-speed-test-pill"
        anchors.horizontalCenter: parent.horizontalCenter
        width: row.implicitWidth + 32
        height: 32
        keyboardStop: true
        focusRadius: 16
        tapAction: () => { if (typeof actions.speedTestAction === "function") actions.speedTestAction() }

        Rectangle {
            width: pill.width
            height: 32
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: BaseColor.primary

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 6
                Image {
                    objectName: "hub-speed-test-icon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    sourceSize: Qt.size(36, 36)
                    source: "qrc:/asset/png/icons/speed_test.png"
                }
                Text {
                    objectName: "hub-speed-test-title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("speed_test_title")
                    textFormat: Text.PlainText
                    color: BaseColor.primary
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
        }
    }
}
