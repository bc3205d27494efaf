// The hub, the screen of "/homePage": the desktop header, the menu button that opens the
// side drawer, and the page switcher that shows one of the hub's three pages in a 375
// column. It draws from the hub's controller (`controller`, the route's) and forwards
// every action to its state (`StartBinding.attach`), which owns the sheets, the status
// alerts and the clipboard codes. The route's arguments reach the state typed, through
// the binding; the view properties below only receive them.
import QtQuick
import Lumvale

Item {
    id: page
    objectName: "startPage"

    property QtObject controller
    property var pageUI
    property var scannedAccessCode
    property var clipboardAccessCode

    property StartPageState hubState: null
    readonly property int pageStatus: controller ? controller.pageStatus : 0
    readonly property var pageNames: ["inputCode", "connecting", "connected"]
    readonly property real topSafeHeight: 0

    Component.onCompleted: hubState = StartBinding.attach(page, controller)

    // The menu button: 48 by 48 at 16 from the left, the picture in its top left corner.
    // First in the Tab chain, as first in reading order; drawn over the page, under the drawer.
    OxPressable {
        id: menuButton
        objectName: "hub-menu-button"
        z: 1
        x: 16
        y: page.topSafeHeight
        width: 48
        height: 48
        keyboardStop: true
        focusRadius: 4
        // The button touches the window's top edge: its ring runs along its own edges,
        // where the window cannot cut it.
        focusOutset: 0
        tapAction: () => { if (page.hubState) page.hubState.menuTapped(menuButton) }
        Image {
            objectName: "hub-menu-picture"
            width: 24
            height: 24
            sourceSize: Qt.size(48, 48)
            source: "qrc:/asset/png/icons/start_left_top.png"
        }
    }

    PageBackground {
        anchors.fill: parent

        PcHeadrCommonWidget { objectName: "hub-header" }

        Item {
            id: switcherArea
            objectName: "hub-page-switcher-area"
            y: page.topSafeHeight + 34
            width: parent.width
            height: parent.height - y

            // The outer key: a new generation drops the switcher and its page, no transition.
            HubPageStatusSwitcher {
                id: switcher
                objectName: "hub-page-status-switcher"
                anchors.fill: parent
                generation: page.hubState ? page.hubState.statusViewGeneration : 0
                pageStatus: page.pageStatus
                pageNames: page.pageNames
                transitionSpec: () => page.hubState ? page.hubState.pageTransition()
                                                    : ({ duration: 160, reverseDuration: 90, slideOffset: 8 })
                pageComponents: [inputCodePage, connectingPage, connectedPage]
            }
        }
    }

    // The side drawer, half as wide as the window, over everything while it is open.
    Loader {
        objectName: "hub-side-drawer-layer"
        anchors.fill: parent
        z: 2
        active: page.controller ? page.controller.isSideMenuOpen : false
        sourceComponent: CustomModalDrawer {
            id: drawer
            objectName: "hub-side-drawer"
            direction: ModalDirection.Left
            widthFactor: 0.5
            onClose: { if (page.hubState) page.hubState.closeSideDrawer() }

            BuiltView {
                id: drawerContent
                anchors.fill: parent
                Component.onCompleted: {
                    const content = page.hubState ? page.hubState.sideDrawerContent(page.width * 0.5) : ({})
                    if (!content.view) return
                    properties = Object.assign({ controller: content.controller }, content.properties)
                    // A type name of the application's module, or a full address.
                    component = Qt.createComponent(content.view.indexOf(":") >= 0 ? content.view : content.view + ".qml")
                }
                Binding { target: drawerContent.view; property: "anchors.fill"; value: drawerContent; when: drawerContent.view !== null }
            }
            Component.onDestruction: { if (page.hubState) page.hubState.releaseSideDrawer() }
        }
    }

    Component {
        id: inputCodePage
        Item {
            // The access-code panel in its hub form, 10 below the top, centred.
            HubAccessCodePanel {
                objectName: "hub-access-code-panel"
                y: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: 375
                logic: page.controller
                topSpacing: 48
                submitAction: code => { if (page.hubState) page.hubState.submitCode(code) }
                showMyNetworksAction: page.hubState ? page.hubState.showMyNetworksAction : false
                openMyNetworksAction: () => { if (page.hubState) page.hubState.openNetworks() }
                embeddedInAddNetworkSheet: false
                scannedAccessCode: page.hubState ? page.hubState.scannedAccessCode : ""
            }
        }
    }

    Component {
        id: connectingPage
        Column {
            topPadding: 10
            Item { width: 1; height: 40 }
            Text {
                objectName: "hub-connecting-title"
                width: 375
                text: qsTrId("connection_connectToHomeNetworkTitle")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                color: BaseColor.blactText
                font.pixelSize: 30
                font.weight: Font.Bold
            }
            Item { width: 1; height: 40 }
            HubConnectingContent {
                objectName: "hub-connecting-content"
                width: 375
                height: Math.max(0, parent.height - y)
            }
        }
    }

    Component {
        id: connectedPage
        HubConnectedContent {
            objectName: "hub-connected-content"
            logic: page.controller
            networkName: page.hubState ? page.hubState.networkName : ""
            joinedNetworkCount: page.hubState ? page.hubState.joinedNetworkCount : 0
            showNoNetworkToastAction: () => { if (page.hubState) page.hubState.showNoNetworkToast() }
            powerToggleAction: target => { if (page.hubState) page.hubState.powerToggle(target) }
            openNetworksAction: item => { if (page.hubState) page.hubState.openNetworks() }
            purchasePlanAction: () => { if (page.hubState) page.hubState.purchasePlan() }
            openSpeedTestAction: () => { if (page.hubState) page.hubState.openSpeedTest() }
            openDnsLeakTestAction: () => { if (page.hubState) page.hubState.openDnsLeakTest() }
            showDnsLeakTestUnavailableAction: () => { if (page.hubState) page.hubState.showDnsLeakTestUnavailable() }
        }
    }
}
