// The explanation of a DNS-leak result, a dialog route over its barrier: a white card
// 311 wide and at most 388 high (32 in from the window's sides, 24 from its top and
// bottom) with the title, three bullets that scroll, and "OK".
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: dialog
    objectName: "dnsLeakTestMeaningDialog"

    // The dialog's route state (DnsLeakTestMeaningState).
    property QtObject controller

    anchors.fill: parent

    Rectangle {
        id: card
        objectName: "dnsLeakMeaningCard"
        anchors.centerIn: parent
        width: Math.min(311, dialog.width - 64)
        // What the card holds besides the bullets: its padding, the title, the button and their gaps.
        readonly property real frameHeight: 48 + titleText.implicitHeight + okButton.implicitHeight + 2 * column.spacing
        height: Math.min(388, dialog.height - 48, frameHeight + bullets.implicitHeight)
        radius: 16
        color: "white"

        // Taps on the card stay on it: only the barrier around it closes the dialog.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 20
            y: 24
            width: parent.width - 40
            spacing: 16

            Text {
                id: titleText
                objectName: "dnsLeakMeaningTitle"
                width: parent.width
                text: qsTrId("dns_leak_test_meaning")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: BaseColor.blactText
            }
            Flickable {
                objectName: "dnsLeakMeaningScroll"
                width: parent.width
                height: Math.max(0, card.height - card.frameHeight)
                contentWidth: width
                contentHeight: bullets.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Column {
                    id: bullets
                    width: parent.width
                    spacing: 12
                    DnsLeakMeaningBullet {
                        objectName: "dnsLeakMeaningPoint1"
                        width: parent.width
                        text: qsTrId("dns_leak_test_meaning_point_1")
                        weight: Font.Bold
                        linkText: dialog.controller ? dialog.controller.exampleDomain : ""
                        linkAction: () => { if (dialog.controller) dialog.controller.openExample() }
                    }
                    DnsLeakMeaningBullet {
                        objectName: "dnsLeakMeaningPoint2"
                        width: parent.width
                        text: qsTrId("dns_leak_test_meaning_point_2")
                        linkText: dialog.controller ? dialog.controller.exampleDomain : ""
                        linkAction: () => { if (dialog.controller) dialog.controller.openExample() }
                    }
                    DnsLeakMeaningBullet {
                        objectName: "dnsLeakMeaningPoint3"
                        width: parent.width
                        text: qsTrId("dns_leak_test_meaning_point_3")
                        linkText: dialog.controller ? dialog.controller.exampleDomain : ""
                        linkAction: () => { if (dialog.controller) dialog.controller.openExample() }
                    }
                }
            }
            UIPrimaryButton {
                id: okButton
                objectName: "dnsLeakMeaningOk"
                width: parent.width
                text: qsTrId("base_ok")
                pressAction: () => { if (dialog.controller) dialog.controller.close() }
            }
        }
    }
}
