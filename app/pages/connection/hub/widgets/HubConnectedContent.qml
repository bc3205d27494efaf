// The hub's connected page in its 375 column: the network card, the status notice, the
// power button with its hint line and the test action, spaced by the height rule. It
// keeps no state: everything comes from the hub controller (`logic`) and the host.
// QML reserves "on..." names for handlers, so the host's callbacks are "...Action":
// `powerToggleAction(target)` (a ConnectionState), `openNetworksAction(item)`,
// `openSpeedTestAction()`, `purchasePlanAction()` and `showNoNetworkToastAction()`. The
// DNS-leak test's two actions are handed over as well; the page's test action offers
// the speed test alone, so it calls neither.
import QtQuick
import Lumvale

Item {
    id: content

    property QtObject logic: null
    // The selected network's name (none: ""), and how many networks are joined.
    property string networkName
    property int joinedNetworkCount: 0
    property var showNoNetworkToastAction: null
    property var powerToggleAction: null
    property var openNetworksAction: null
    property var openSpeedTestAction: null
    property var openDnsLeakTestAction: null
    property var showDnsLeakTestUnavailableAction: null
    property var purchasePlanAction: null

    readonly property int vpnStatus: logic ? logic.vpnStatus : 0
    readonly property bool hasNotice: HubLayout.showsNotice(vpnStatus)
    // Unbounded until the host gives a height.
    readonly property var spacing: HubLayout.connectedSpacing(hasNotice, height > 0 ? height : -1)

    // Runs `action` unless the device is known to be offline; then only the warning.
    function guarded(action) {
        const connectivity = logic ? logic.connectivity : null
        if (connectivity && connectivity.isOffline) {
            if (typeof showNoNetworkToastAction === "function") showNoNetworkToastAction()
            return
        }
        if (typeof action === "function") action()
    }

    Column {
        width: parent.width

        HubNetworkSummaryCard {
            objectName: "hub-network-card"
            width: parent.width
            readonly property bool connected: HubLayout.isConnected(content.vpnStatus)
            pathBadge: !connected || !content.logic ? "" : (content.logic.p2pConnected ? "p2p" : "relay")
            showIpv6Badge: content.logic && content.logic.p2pConnected ? content.logic.p2pIpv6 : false
            networkName: content.networkName !== "" ? content.networkName : "Vex Dongle Network"
            exitIp: content.logic ? content.logic.deviceNetworkIp : ""
            isExitIpLoading: content.logic ? content.logic.isDeviceNetworkIpLoading : false
            isExitIpVisible: content.logic ? content.logic.isNetworkIpVisible : false
            toggleIpVisibilityAction: () => { if (content.logic) content.logic.toggleNetworkIpVisibility() }
            joinedNetworkCount: content.joinedNetworkCount
            changeNetworkAction: item => {
                if (typeof content.openNetworksAction === "function") content.openNetworksAction(item)
            }
        }
        Item { objectName: "hub-status-notice-gap"; width: 1; height: content.spacing.statusNoticeTop; visible: content.hasNotice }
        HubStatusNotice {
            objectName: "hub-status-notice"
            width: parent.width
            visible: content.hasNotice
            vpnStatus: content.vpnStatus
            purchaseAction: () => content.guarded(content.purchasePlanAction)
        }
        Item { objectName: "hub-ring-gap"; width: 1; height: content.hasNotice ? 32 : 64 }
        DualRingButtonPage {
            objectName: "hub-dual-ring"
            anchors.horizontalCenter: parent.horizontalCenter
            vpnStatus: content.vpnStatus
            toggleAction: target => {
                if (typeof content.powerToggleAction === "function") content.powerToggleAction(target)
            }
            connectBlocked: content.logic ? content.logic.isSuspendedReconnectBlocked === true : false
            disabled: HubLayout.isRemoved(content.vpnStatus)
            ringBottom: content.spacing.ringBottom
        }
        // The power button's hint line.
        Text {
            objectName: "hub-power-button-hint"
            readonly property string key: HubLayout.powerButtonHintKey(content.vpnStatus)
            width: parent.width
            height: 22
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: key !== "" ? qsTrId(key) : ""
            textFormat: Text.PlainText
            color: BaseColor.blactText
            font.pixelSize: 14
        }
        Item { width: 1; height: 64 }
        HubNetworkTestActions {
            objectName: "hub-network-test-actions"
            width: parent.width
            vpnStatus: content.vpnStatus
            speedTestAction: () => content.guarded(content.openSpeedTestAction)
        }
    }
}
