// The bound-device list: the window header and the collapsed top bar with the title
// over it, then a column at most 456 wide with the loading panel, the empty or error
// panel, or one card per device (94 high when online, 68 when offline) under the
// pull-to-refresh control; the round add button floats at the bottom right, lined up
// with the column. While a list request runs every tap on the body, the cards, the
// captions and the add button is ignored. The caption above the first device that
// cannot be managed here opens a tooltip that scrolling, a tap elsewhere or Escape
// closes. The caption's question mark, the cards and the add button are Tab stops in
// reading order while they can act; Space, Enter or Return act as a tap does.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "deviceListPage"

    property QtObject controller
    readonly property bool requesting: controller ? controller.isRequesting : false
    readonly property bool loadingPanel: controller ? controller.isLoading && controller.devices.length === 0 : true
    readonly property var feedback: controller ? controller.feedback : null
    readonly property real contentWidth: Math.min(456, width)

    color: BaseColor.pageBackground

    // The page holds the keyboard where no stop does, so Escape closes the tooltip first;
    // with none open it goes back as everywhere.
    focus: true
    Keys.onEscapePressed: (event) => {
        event.accepted = tooltip.visible
        if (tooltip.visible) page._hideTooltip()
    }

    function _hideTooltip() {
        tooltip.visible = false
        if (controller) controller.activeTooltipIndex = -1
    }

    function _showTooltip(index) {
        if (!controller || requesting) return
        if (controller.activeTooltipIndex === index && tooltip.visible) {
            _hideTooltip()
            return
        }
        _hideTooltip()
        const card = cards.itemAt(index)
        const target = card ? card.helpIcon : null
        if (!target || target.objectName !== controller.tooltipTargetKeys[index]) return
        const corner = target.mapToItem(page, 0, 0)
        tooltip.x = corner.x - 100
        tooltip.y = corner.y - 115
        tooltip.visible = true
        controller.activeTooltipIndex = index
    }

    // A tap that no control takes closes the tooltip.
    MouseArea {
        objectName: "deviceListBackground"
        anchors.fill: parent
        onClicked: page._hideTooltip()
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "deviceListHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "deviceListTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Text {
        objectName: "device-list-title"
        x: (page.width - page.contentWidth) / 2
        y: header.height
        height: 48
        verticalAlignment: Text.AlignVCenter
        enabled: false
        text: qsTrId("device_myDevice")
        color: BaseColor.blactText
        font.pixelSize: 22
        font.weight: Font.Bold
    }

    Item {
        id: body
        objectName: "deviceListBody"
        anchors.top: navigation.bottom
        anchors.bottom: parent.bottom
        width: page.contentWidth
        x: (page.width - width) / 2

        LoadingWidget {
            objectName: "deviceListLoading"
            anchors.fill: parent
            visible: page.loadingPanel
            text: qsTrId("device_loadingList")
        }

        ActivePullToRefresh {
            id: refresh
            objectName: "deviceListRefresh"
            anchors.fill: parent
            visible: !page.loadingPanel
            refreshing: page.requesting
            autoRefreshToken: page.controller ? page.controller.reconnectRefreshCount : 0
            scrollController: list
            refreshAction: () => page.controller.refreshFromView()
            child: Flickable {
                id: list
                objectName: "deviceListScroll"
                contentWidth: width
                contentHeight: page.feedback ? height + 1 : Math.max(height + 1, column.implicitHeight)
                boundsBehavior: Flickable.DragOverBounds
                onContentYChanged: page._hideTooltip()

                StatusFeedbackWidget {
                    id: feedbackPanel
                    objectName: "deviceListFeedback"
                    visible: page.feedback !== null && page.feedback !== undefined
                    width: list.width
                    height: list.height
                    image: page.feedback ? "qrc:/" + page.feedback.imageAsset : ""
                    title: page.feedback ? page.feedback.title : ""
                    subtitle: page.feedback ? page.feedback.description : undefined
                    buttonText: page.feedback ? page.feedback.actionText : ""
                    showButton: true
                    pressAction: () => {
                        if (page.feedback.type === "empty") page.controller.openAddDeviceEntry()
                        else page.controller.retryFromView()
                    }
                }

                Column {
                    id: column
                    objectName: "deviceListColumn"
                    visible: !page.feedback
                    width: list.width
                    topPadding: 14
                    bottomPadding: 24

                    Repeater {
                        id: cards
                        model: page.controller ? page.controller.devices : []

                        delegate: Column {
                            id: entry
                            required property var modelData
                            required property int index
                            readonly property bool online: modelData.online
                            readonly property bool captioned: index === page.controller.captionIndex
                            property alias helpIcon: askIcon
                            width: column.width

                            OxPressable {
                                objectName: "device-list-caption-" + entry.index
                                visible: entry.captioned
                                width: entry.width
                                height: entry.captioned ? 36 : 0
                                enabled: !page.requesting
                                tapAction: () => page._showTooltip(entry.index)
                                Item {
                                    width: entry.width
                                    height: 36
                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 4
                                        Text {
                                            objectName: "device-list-caption-text-" + entry.index
                                            text: qsTrId("device_cannotBeManagedOnApp")
                                            color: BaseColor.blactSubText
                                            font.pixelSize: 14
                                        }
                                        // The caption's stop: the icon alone, whose round ring
                                        // the scrolling list leaves whole; it hugs the icon's
                                        // rim, 3 px clear of the caption's letters, 4 px away.
                                        // The caption takes the pointer's tap, so the icon's
                                        // runs on keys only.
                                        OxPressable {
                                            objectName: "device-list-caption-icon-" + entry.index
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 16
                                            height: 16
                                            feedbackOnly: true
                                            pressedOpacity: 1
                                            keyboardStop: true
                                            focusRadius: width / 2
                                            focusOutset: 1
                                            tapAction: () => page._showTooltip(entry.index)
                                            Image {
                                                id: askIcon
                                                objectName: page.controller.tooltipTargetKeys[entry.index] || ""
                                                width: 16
                                                height: 16
                                                sourceSize: Qt.size(32, 32)
                                                cache: false
                                                source: "qrc:/asset/png/icons/ask_gray.png"
                                            }
                                        }
                                    }
                                }
                            }

                            OxPressable {
                                objectName: "device-list-item-" + entry.index
                                width: entry.width
                                height: card.height
                                enabled: !page.requesting
                                keyboardStop: true
                                focusOutset: -4
                                focusRadius: card.radius
                                tapAction: () => {
                                    page._hideTooltip()
                                    page.controller.openDeviceDetail(entry.index)
                                }
                                Rectangle {
                                    id: card
                                    objectName: "device-list-card-" + entry.index
                                    width: entry.width
                                    height: entry.online ? 94 : 68
                                    radius: 12
                                    color: "#ffffffff"

                                    DeviceProductIcon {
                                        objectName: "device-list-logo-" + entry.index
                                        x: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 54
                                        height: 28
                                        model: entry.modelData.model
                                    }

                                    Column {
                                        x: 16 + 54 + 12
                                        width: card.width - x - 40
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 6

                                        Row {
                                            width: parent.width
                                            spacing: 4
                                            Item {
                                                objectName: "device-list-status-dot-" + entry.index
                                                width: 16
                                                height: 16
                                                anchors.verticalCenter: parent.verticalCenter
                                                Rectangle {
                                                    objectName: "device-list-status-disc-" + entry.index
                                                    visible: entry.online
                                                    anchors.fill: parent
                                                    radius: 8
                                                    color: "#ffe0faf5"
                                                }
                                                Rectangle {
                                                    anchors.centerIn: parent
                                                    width: 8
                                                    height: 8
                                                    radius: 4
                                                    color: entry.online ? "#ff00cba9" : "#ffc4c5c6"
                                                }
                                            }
                                            Text {
                                                objectName: "device-list-name-" + entry.index
                                                width: parent.width - 20
                                                text: entry.modelData.deviceName
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                color: BaseColor.blactText
                                                font.pixelSize: 16
                                            }
                                        }
                                        Text {
                                            objectName: "device-list-ip-" + entry.index
                                            visible: entry.online
                                            width: parent.width
                                            text: "<b>IP: </b>" + entry.modelData.publicIp.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                            textFormat: Text.StyledText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: BaseColor.blactSubText
                                            font.pixelSize: 14
                                        }
                                    }

                                    Image {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 16
                                        height: 16
                                        sourceSize: Qt.size(32, 32)
                                        cache: false
                                        source: "qrc:/asset/png/icons/row_right.png"
                                    }
                                }
                            }
                            Item { width: 1; height: 16 }
                        }
                    }
                    RowKeyboardKeeper {
                        rows: cards
                        // With the last card gone, the empty panel's Add takes the place of "+".
                        fallback: page.feedback ? feedbackPanel : addDevice
                    }
                }
            }
        }

        // Swallows every touch on the body while a request runs.
        MouseArea {
            objectName: "device-list-refresh-interaction-lock"
            anchors.fill: parent
            enabled: page.requesting
            visible: page.requesting
            preventStealing: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    OxPressable {
        id: addDevice
        objectName: "device-list-add-button"
        visible: !page.loadingPanel && !page.feedback
        width: 56
        height: 56
        x: page.width - width - Math.max((page.width - 456) / 2, 24)
        y: page.height - height - 31
        pressedOpacity: page.requesting ? 1 : 0.72
        keyboardStop: !page.requesting
        focusRadius: width / 2
        tapAction: () => { if (!page.requesting) page.controller.openAddDeviceEntry() }
        Rectangle {
            width: 56
            height: 56
            radius: 28
            color: BaseColor.primary
            Rectangle { anchors.centerIn: parent; width: 20; height: 2; radius: 1; color: "#ffffffff" }
            Rectangle { anchors.centerIn: parent; width: 2; height: 20; radius: 1; color: "#ffffffff" }
        }
    }

    Rectangle {
        id: tooltip
        objectName: "device-list-tooltip"
        visible: false
        z: 10
        width: 260
        height: 116
        radius: 14
        color: "#ffffffff"
        border.color: "#14000000"
        Text {
            anchors.fill: parent
            anchors.margins: 10
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            color: BaseColor.blactSubText
            font.pixelSize: 16
            text: qsTrId("device_cannotManageTipPrefix") + "<b>" + qsTrId("device_cannotManageTipCarryOnRouters")
                  + "</b>" + qsTrId("device_cannotManageTipOr") + "<b>" + qsTrId("device_cannotManageTipNetworkNodes")
                  + "</b>" + qsTrId("device_cannotManageTipSuffix")
        }
    }

    Component.onDestruction: if (controller) controller.activeTooltipIndex = -1
}
