// One resolver the test service saw: its address in bold with the host name at its
// right (two lines at most, cut with an ellipsis; a tap, or 400 ms of hovering, shows
// it whole), the provider, the leak label, and the country with a pin at the right
// edge. Every text comes from outside and is shown as plain text; blank parts are
// left out.
import QtQuick
import Lumvale

Item {
    id: row

    // A resolver record: "ip", and "hostname", "org", "country" (text or null).
    property var info: ({})
    // true: the leak path's label; false: the home network's; undefined: none.
    property var leakLabel: undefined
    // Shows a whole host name: (text, item under which it shows).
    property var showHostTip: null

    function trimmed(value) { return typeof value === "string" ? value.trim() : "" }
    readonly property string host: trimmed(info.hostname)
    readonly property string org: trimmed(info.org)
    readonly property string country: trimmed(info.country)

    implicitHeight: Math.max(details.implicitHeight, place.visible ? place.implicitHeight : 0)

    Column {
        id: details
        width: row.width - (place.visible ? place.width + 8 : 0)
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(ipText.implicitHeight, hostText.visible ? hostText.implicitHeight : 0)
            Text {
                id: ipText
                objectName: "dnsLeakResolverIp"
                width: Math.min(implicitWidth, parent.width * 0.55)
                text: typeof row.info.ip === "string" ? row.info.ip : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 14
                font.weight: Font.Bold
                color: BaseColor.blactText
            }
            Text {
                id: hostText
                objectName: "dnsLeakResolverHost"
                visible: row.host !== ""
                anchors.right: parent.right
                width: parent.width - ipText.width - 8
                text: qsTrId("dns_leak_test_host").replace("@host@", row.host)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                color: BaseColor.blactSubText

                function showWhole() {
                    if (typeof row.showHostTip === "function") row.showHostTip(text, hostText)
                }
                TapHandler {
                    onTapped: {
                        hoverDelay.stop()
                        hostText.showWhole()
                    }
                }
                HoverHandler {
                    id: hostHover
                    onHoveredChanged: if (hovered) hoverDelay.restart(); else hoverDelay.stop()
                }
                ClockTimer {
                    id: hoverDelay
                    interval: 400
                    onTriggered: hostText.showWhole()
                }
            }
        }
        Text {
            objectName: "dnsLeakResolverIsp"
            visible: row.org !== ""
            width: parent.width
            text: qsTrId("dns_leak_test_isp").replace("@org@", row.org)
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 12
            color: BaseColor.blactSubText
        }
        Text {
            objectName: "dnsLeakResolverLabel"
            visible: row.leakLabel === true || row.leakLabel === false
            width: parent.width
            text: row.leakLabel === true ? qsTrId("dns_leak_test_resolver_outside_vpn")
                                         : qsTrId("dns_leak_test_resolver_from_vpn")
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: row.leakLabel === true ? "#ffc93c37" : "#ff18864b"
        }
    }

    Row {
        id: place
        objectName: "dnsLeakResolverPlace"
        visible: row.country !== ""
        anchors.right: parent.right
        anchors.verticalCenter: details.verticalCenter
        width: Math.min(implicitWidth, 96)
        spacing: 2
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            sourceSize: Qt.size(28, 28)
            source: "qrc:/asset/svg/dns_leak_location.svg"
        }
        Text {
            objectName: "dnsLeakResolverCountry"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 80)
            text: row.country
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: BaseColor.blactSubText
        }
    }
}
