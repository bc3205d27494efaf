// The security page: the window header, the shared top bar with its back button, then,
// at most 520 wide, the title "Security" in bold and one tap item row, 50 high and 16 in
// from either side, that opens the first step of the password change.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "securityPage"

    property QtObject controller

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        objectName: "securityHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "securityTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Column {
        objectName: "securityColumn"
        anchors.top: navigation.bottom
        width: Math.min(520, page.width)
        x: (page.width - width) / 2
        spacing: 16

        Text {
            objectName: "securityTitle"
            x: 16
            width: parent.width - 32
            text: qsTrId("security_title")
            color: BaseColor.blactText
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        TapItemWidget {
            objectName: "securityResetPassword"
            width: parent.width
            title: qsTrId("auth_resetPasswordTitle")
            rowHeight: 50
            outerMargin: 16
            tapAction: () => page.controller.openResetPassword()
        }
    }
}
