// The network card at the top of the hub's connected page: the exit IP (masked unless
// the user shows it) with its visibility toggle, the network's name with its path
// badges, and the button that opens the My Networks sheet; the toggle and the button are
// Tab stops in reading order. It keeps no state.
// Actions: `toggleIpVisibilityAction()`, `changeNetworkAction(item)` (the tapped button).
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: card

    // "p2p", "relay" or "" (none).
    property string pathBadge: ""
    property bool showIpv6Badge: false
    property string networkName
    property string exitIp
    property bool isExitIpLoading: false
    property bool isExitIpVisible: false
    property var toggleIpVisibilityAction: null
    property int joinedNetworkCount: 0
    property var changeNetworkAction: null

    readonly property var ipDisplay: HubLayout.networkIpDisplay(exitIp, isExitIpLoading)
    readonly property string shownIp: ipDisplay.isObtaining ? ""
        : (isExitIpVisible ? ipDisplay.value : HubLayout.maskIp(ipDisplay.value))

    color: "white"
    radius: 12
    implicitHeight: Math.max(info.implicitHeight, changeButton.height) + 24

    Column {
        id: info
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: changeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        // The exit IP.
        Row {
            objectName: "hub-network-ip"
            width: parent.width
            height: 28
            spacing: 0

            Text {
                objectName: "hub-network-ip-label"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId(card.ipDisplay.labelKey) + (card.ipDisplay.isObtaining ? ":" : ": ")
                textFormat: Text.PlainText
                color: BaseColor.blactText
                font.pixelSize: 14
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: card.ipDisplay.isObtaining
                visible: active
                width: active ? 16 + 8 : 0
                sourceComponent: Item {
                    width: 16 + 8
                    height: 16
                    HubNetworkLoadingSpinner {
                        objectName: "hub-network-ip-loading-spinner"
                        x: 4
                    }
                }
            }
            Text {
                objectName: card.ipDisplay.isObtaining ? "hub-network-ip-loading-text" : "hub-network-ip-value"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - x - (toggle.visible ? toggle.width + 4 : 0))
                height: 20
                text: card.ipDisplay.isObtaining ? qsTrId(card.ipDisplay.placeholderKey) : card.shownIp
                textFormat: Text.PlainText
                color: card.ipDisplay.isObtaining ? BaseColor.blactSubText : BaseColor.blactText
                font.pixelSize: 14
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                verticalAlignment: Text.AlignVCenter
            }
            Item { width: 4; height: 1; visible: toggle.visible }
            TipPressable {
                id: toggle
                objectName: "hub-network-ip-visibility"
                tooltip: card.isExitIpVisible ? qsTrId("hide_ip") : qsTrId("show_ip")
                // It toggles in place: the tip stays under the pointer and tells the new state.
                pressPutsTipAway: false
                readonly property string icon: card.isExitIpVisible ? "qrc:/asset/svg/eye_slash_regular.svg"
                                                                    : "qrc:/asset/svg/eye_regular.svg"
                visible: !card.ipDisplay.isObtaining && card.shownIp !== "--"
                width: 28
                height: 28
                keyboardStop: true
                focusRadius: 4
                // The ring hugs the icon inside its box: at the box's edge it would run
                // on the address's last digit, 4 px to the left.
                focusOutset: -1
                tapAction: () => { if (typeof card.toggleIpVisibilityAction === "function") card.toggleIpVisibilityAction() }

                Item {
                    width: 28
                    height: 28
                    Image {
                        objectName: "hub-network-ip-visibility-icon"
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        sourceSize: Qt.size(40, 40)
                        source: toggle.icon
                    }
                }
            }
        }

        // The network's name and the path badges.
        Row {
            width: parent.width
            height: 24
            spacing: 0

            Text {
                objectName: "hub-network-name"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - badges.width)
                text: card.networkName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: BaseColor.blactText
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Row {
                id: badges
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                Item { width: 8; height: 1; visible: pathPill.visible }
                Rectangle {
                    id: pathPill
                    objectName: "hub-path-badge"
                    visible: card.pathBadge !== ""
                    height: 24
                    width: pathText.implicitWidth + 16
                    radius: 8
                    color: card.pathBadge === "p2p" ? UIColor.successBg : BaseColor.primaryTint
                    Text {
                        id: pathText
                        objectName: "hub-path-badge-text"
                        anchors.centerIn: parent
                        text: card.pathBadge === "p2p" ? qsTrId("connection_hub_pathP2p") : qsTrId("connection_hub_pathRelay")
                        textFormat: Text.PlainText
                        color: card.pathBadge === "p2p" ? UIColor.successFont : BaseColor.primary
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
                Item { width: 4; height: 1; visible: ipv6Pill.visible }
                Rectangle {
                    id: ipv6Pill
                    objectName: "hub-p2p-ipv6-badge"
                    visible: card.pathBadge === "p2p" && card.showIpv6Badge
                    anchors.verticalCenter: parent.verticalCenter
                    height: 18
                    width: ipv6Text.implicitWidth + 10
                    radius: 9
                    color: "transparent"
                    border.width: 1
                    border.color: BaseColor.primary18
                    Text {
                        id: ipv6Text
                        anchors.centerIn: parent
                        text: "IPv6"
                        textFormat: Text.PlainText
                        color: BaseColor.primary
                        font.pixelSize: 10
                    }
                }
            }
        }
    }

    // Opens the My Networks sheet, whichever icon it shows.
    OxPressable {
        id: changeButton
        objectName: "hub-change-network"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        keyboardStop: true
        focusRadius: 8
        tapAction: () => { if (typeof card.changeNetworkAction === "function") card.changeNetworkAction(changeButton) }

        Rectangle {
            width: 32
            height: 32
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: BaseColor.lightGrey
            Image {
                objectName: card.joinedNetworkCount > 1 ? "hub-switch-network-icon" : "hub-add-network-icon"
                anchors.centerIn: parent
                width: 16
                height: 16
                sourceSize: Qt.size(32, 32)
                source: card.joinedNetworkCount > 1 ? "qrc:/asset/svg/network_switch.svg" : "qrc:/asset/svg/plus_regular.svg"
            }
        }
    }
}
