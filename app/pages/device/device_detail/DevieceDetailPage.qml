// One bound gateway device: the window header (wide: the back icon and "Back to Connect"
// in it; narrow: the top bar below it), then a column at most 520 wide with 32 of side
// padding holding the loading panel, or the pull-to-refresh control with the fixed "Add
// Client" header over the access-code, client and basic-info cards and "Unbind", or the
// failure panel. Everything shown comes from the page object over the route's
// controller; while a request runs the content and "Add Client" ignore taps, the list
// still scrolls. "Back to Connect", "Add Client" and the content's controls are Tab
// stops while they can act; the back icon is none, as Escape goes back.
import QtQuick
import QtQuick.Controls
import Lumvale

Rectangle {
    id: root
    objectName: "deviceDetailPage"

    property QtObject controller
    property DeviceDetailPage page: null
    readonly property bool wide: width >= 600
    readonly property bool requesting: page ? page.isRequesting : false
    readonly property var feedback: page ? page.feedback : null

    color: BaseColor.pageBackground

    // Scrolls the entry of `code` into view (kept visible at the end of the viewport,
    // ease-out, 250 ms); false when the entry is not laid out.
    function scrollToAccessCode(code) {
        const entry = content.accessCodeEntry(code)
        if (!entry || !entry.visible) return false
        const bottom = entry.mapToItem(column, 0, entry.height).y
        const target = Math.max(0, Math.min(bottom - list.height, list.contentHeight - list.height))
        if (target <= list.contentY) return true
        scroll.to = target
        scroll.restart()
        return true
    }

    Component.onCompleted: page = DeviceDetailPageBinding.attach(root, controller)

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.OutQuad
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "deviceDetailHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        leading: root.wide ? wideLeading : null
    }

    Component {
        id: wideLeading
        Row {
            spacing: 8
            TipPressable {
                objectName: "deviceDetailBack"
                width: 32
                height: 32
                tapAction: () => root.page.back()
                Image {
                    anchors.centerIn: parent
                    width: 16
                    height: 12
                    sourceSize: Qt.size(32, 24)
                    source: "qrc:/asset/png/icons/back.png"
                }
                tooltip: qsTrId("base_back")
            }
            OxPressable {
                objectName: "top-navigation-right-button"
                width: backToConnect.implicitWidth
                height: 32
                keyboardStop: true
                focusRadius: 4
                focusOutset: textFocusOutset
                tapAction: () => root.page.backToConnect()
                Text {
                    id: backToConnect
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("device_backToConnect")
                    maximumLineCount: 1
                    color: "#ff5271ec"
                    font.pixelSize: 14
                }
            }
        }
    }

    // Only in the narrow layout, so "Back to Connect" exists once.
    Loader {
        id: navigation
        anchors.top: header.bottom
        anchors.left: parent.left
        width: parent.width
        height: item ? item.implicitHeight : 0
        active: !root.wide
        sourceComponent: TopNavigationWidgt {
            objectName: "deviceDetailTopBar"
            rightText: qsTrId("device_backToConnect")
            rightTapAction: () => root.page.backToConnect()
            backAction: () => root.page.back()
        }
    }

    GlobalNoNetworkBannerSlot {
        id: banner
        visible: root.wide
        anchors.top: header.bottom
        width: parent.width
    }

    Item {
        id: body
        objectName: "deviceDetailBody"
        anchors.top: root.wide ? banner.bottom : navigation.bottom
        anchors.bottom: parent.bottom
        width: Math.min(520, root.width)
        x: (root.width - width) / 2

        LoadingWidget {
            objectName: "deviceDetailLoading"
            anchors.fill: parent
            visible: root.page ? root.page.showLoadingPanel : true
            text: qsTrId("device_loadingDetail")
        }

        Item {
            anchors.fill: parent
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            visible: root.page ? !root.page.showLoadingPanel : false

            OxPressable {
                id: addClient
                objectName: "device-add-client"
                visible: !root.feedback
                y: root.wide ? 12 : 24
                width: parent.width
                height: 43
                enabled: root.page ? !root.page.isGeneratingAccessCode : false
                pressedOpacity: root.requesting ? 1 : 0.72
                keyboardStop: !root.requesting
                focusRadius: height / 2
                tapAction: () => { if (!root.requesting) root.page.addClient() }
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: "transparent"
                    border.width: 1
                    border.color: BaseColor.primary
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        visible: !(root.page && root.page.isGeneratingAccessCode)
                        Image {
                            objectName: "device-add-client-icon"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            sourceSize: Qt.size(32, 32)
                            source: "qrc:/asset/svg/plus_regular.svg"
                        }
                        Text {
                            text: qsTrId("device_addClient")
                            color: BaseColor.primary
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                    }
                    HalfRingSpinner {
                        objectName: "device-add-client-spinner"
                        anchors.centerIn: parent
                        size: 16
                        color: BaseColor.primary
                        visible: root.page ? root.page.isGeneratingAccessCode : false
                    }
                }
            }

            ActivePullToRefresh {
                id: refresh
                objectName: "deviceDetailRefresh"
                anchors.fill: parent
                anchors.topMargin: root.feedback ? 0 : addClient.y + addClient.height
                refreshing: root.requesting
                autoRefreshToken: root.page ? root.page.reconnectRefreshCount : 0
                scrollController: list
                refreshAction: () => root.page.refresh()
                child: Flickable {
                    id: list
                    objectName: "deviceDetailScroll"
                    contentWidth: width
                    contentHeight: root.feedback ? height + 1 : Math.max(height + 1, column.implicitHeight)
                    boundsBehavior: Flickable.DragOverBounds
                    rightMargin: 16

                    StatusFeedbackWidget {
                        objectName: "device-detail-feedback"
                        visible: root.feedback !== null && root.feedback !== undefined
                        width: list.width
                        height: list.height
                        image: "qrc:/asset/svg/feedback_network_error.svg"
                        title: root.feedback ? root.feedback.title : ""
                        subtitle: root.feedback ? root.feedback.description : undefined
                        buttonText: root.feedback ? root.feedback.actionText : ""
                        showButton: true
                        pressAction: () => root.page.retry()
                    }

                    Column {
                        id: column
                        objectName: "deviceDetailColumn"
                        visible: !root.feedback
                        width: list.width

                        DeviceDetailContent {
                            id: content
                            width: parent.width
                            page: root.page
                            addControl: addClient
                        }
                    }

                    // Swallows every tap on the content while a request runs; the view still scrolls.
                    MouseArea {
                        objectName: "device-detail-refresh-interaction-lock"
                        width: list.width
                        height: list.contentHeight
                        enabled: root.requesting
                        visible: root.requesting
                    }
                }
            }
        }
    }
}
