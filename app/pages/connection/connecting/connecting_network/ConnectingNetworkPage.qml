// The connecting-network page: the header (the desktop page header when entered from the
// main flow, else the side-sheet header, whose close goes back at once), the 5 s ring with
// the connecting glyph in its centre, the title and description, and the cancel button that
// asks before it leaves. The content is centred in a column at most 800 wide (720 in the side sheet).
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "connectingNetworkPage"

    property QtObject controller
    // What the route table read from the arguments; the controller reads them itself.
    property var type
    readonly property bool normal: controller ? controller.isNormal : false

    color: BaseColor.pageBackground

    Component.onCompleted: if (controller) controller.start()

    Loader {
        id: header
        objectName: "connectingHeader"
        anchors.top: parent.top
        width: parent.width
        sourceComponent: page.normal ? pageHeader : sideHeader
    }
    Component {
        id: pageHeader
        PcHeadrCommonWidget { objectName: "connectingPageHeader" }
    }
    Component {
        id: sideHeader
        PcHeaderSidePageWidget { objectName: "connectingSideHeader" }
    }

    Column {
        id: content
        objectName: "connectingColumn"
        anchors.top: header.bottom
        anchors.topMargin: 80
        width: Math.min(page.normal ? 800 : 720, page.width)
        x: (page.width - width) / 2
        spacing: 0

        UIRingProgress {
            objectName: "connectingRing"
            anchors.horizontalCenter: parent.horizontalCenter
            radius: 60
            strokeWidth: 6
            value: page.controller ? page.controller.ringValue : 0

            Rectangle {
                objectName: "connectingBadge"
                anchors.centerIn: parent
                width: 72
                height: 72
                radius: 36
                color: UIColor.primaryBgActive
                OxFontIcon {
                    anchors.centerIn: parent
                    codePoint: 58963
                    family: "OxFontIcon"
                    size: 32
                    color: UIColor.primary
                }
            }
        }
        Item { width: 1; height: 32 }
        Text {
            objectName: "connectingTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("scan_connectingTitle")
            color: BaseColor.blactText
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "connectingDescription"
            x: 24
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("scan_connectingDesc")
            color: "#ff6b7280"
            font.pixelSize: 14
        }
        Item { width: 1; height: page.normal ? 48 : 96 }
        UIButton {
            objectName: "connectingCancel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            boxHeight: 44
            text: qsTrId("base_cancel")
            style: VantoButtonStyle.secondaryStyleValue(16, "#ffe5e6eb", 44, 240)
            pressAction: () => page.controller.backAction()
        }
    }
}
