// The DNS-leak popup's view, a dialog route over its barrier: the test's content,
// centred, 24 in from each side, in a transparent frame without elevation, and the
// tooltip that shows a resolver's whole host name above everything in the dialog.
import QtQuick
import Lumvale

Item {
    id: popup
    objectName: "connectionDnsLeakTestPopup"

    property QtObject controller

    anchors.fill: parent

    DnsLeakTestDialogContent {
        objectName: "dnsLeakTestContent"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, popup.width - 48)
        height: Math.min(implicitHeight, popup.height - 48)
        dialogState: popup.controller
        showHostTip: (text, item) => hostTip.showFor(text, item)
    }

    DnsLeakHostTip {
        id: hostTip
        objectName: "dns_leak_host_tip"
    }
}
