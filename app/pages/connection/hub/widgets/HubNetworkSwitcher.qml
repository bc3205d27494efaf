// The My Networks sheet as its state (HubNetworkSwitcherLogic) says: the header with the
// manage and close controls, the list area (the loading panel, the error panel with Retry,
// the rows, or the empty panel), the spinner strip of a reload, the divider and the card
// that enters an access code. Rows are 72 high with 16 between them; the list shows at most
// 252 and scrolls beyond. The first load waits for the hosting route's entrance
// animation while `entranceRunning` says it runs. Every control that can act is a Tab stop
// in reading order (manage, close, each row with its pencil and bin, the access-code card);
// Space, Enter or Return do what a tap does.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

Column {
    id: sheet
    objectName: "hubNetworkSwitcher"

    property QtObject controller
    // Whether the hosting route's entrance animation still runs.
    property bool entranceRunning: false
    readonly property var rows: controller ? controller.rows : []
    readonly property string listState: controller ? controller.listState : "empty"
    readonly property bool managing: controller ? controller.isManaging : false

    topPadding: 20
    bottomPadding: 20
    leftPadding: 20
    rightPadding: 20
    spacing: 16

    Component.onCompleted: if (controller) controller.attach(entranceRunning)
    onRowsChanged: revealLater()
    onEntranceRunningChanged: if (!entranceRunning && controller) controller.entranceCompleted()

    readonly property real innerWidth: width - leftPadding - rightPadding

    // The keys' way to a control whose pointer area beside it stays as it is: it only
    // watches presses, so a click looks and works as before.
    component KeyStop: OxPressable {
        anchors.fill: parent
        feedbackOnly: true
        pressedOpacity: 1
        keyboardStop: true
    }

    // ---- Header ----
    Item {
        objectName: "switcherHeader"
        width: sheet.innerWidth
        height: 32

        Text {
            objectName: "switcherTitle"
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.rightMargin: 12
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: qsTrId("connection_switchNetworkTitle")
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            color: BaseColor.blactText
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Row {
            id: controls
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Item {
                objectName: "manageControl"
                width: sheet.managing ? donePill.width : 32
                height: 32
                opacity: sheet.controller && sheet.controller.hasBusyNetwork ? 0.5 : 1
                Image {
                    objectName: "manageIcon"
                    visible: !sheet.managing
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    sourceSize: Qt.size(40, 40)
                    source: "qrc:/asset/svg/gear_regular.svg"
                }
                Rectangle {
                    id: donePill
                    objectName: "manageDone"
                    visible: sheet.managing
                    anchors.verticalCenter: parent.verticalCenter
                    width: doneText.implicitWidth + 24
                    height: 28
                    radius: 14
                    color: BaseColor.primaryTint
                    Text {
                        id: doneText
                        anchors.centerIn: parent
                        text: qsTrId("base_done")
                        color: BaseColor.primary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                }
                KeyStop {
                    objectName: "manageStop"
                    focusRadius: sheet.managing ? donePill.radius : 8
                    tapAction: () => sheet.controller.toggleManaging()
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.controller.toggleManaging()
                }
            }
            Item {
                objectName: "closeControl"
                width: 32
                height: 32
                OxFontIcon {
                    anchors.centerIn: parent
                    codePoint: 59041
                    family: "OxFontIcon"
                    size: 16
                    color: BaseColor.blactText
                }
                KeyStop {
                    objectName: "closeStop"
                    focusRadius: 8
                    tapAction: () => sheet.controller.closeSheet()
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.controller.closeSheet()
                }
            }
        }
    }

    // ---- List area ----
    Item {
        id: listArea
        objectName: "networkListArea"
        width: sheet.innerWidth
        height: sheet.listState === "list" ? list.height : 160

        // Rebuilt rows keep the scroll position: the flickable stays while its rows are redrawn.
        Flickable {
            id: list
            objectName: "networkList"
            width: parent.width
            height: Math.min(252, contentHeight)
            visible: sheet.listState === "list"
            clip: true
            contentWidth: width
            contentHeight: rowColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: rowColumn
                width: list.width
                spacing: 16
                Repeater {
                    model: sheet.rows
                    delegate: networkRow
                }
            }
            onContentHeightChanged: sheet.revealLater()
        }
        LoadingWidget {
            objectName: "networkListLoading"
            anchors.fill: parent
            visible: sheet.listState === "loading"
        }
        StatusFeedbackWidget {
            objectName: "networkListError"
            anchors.fill: parent
            visible: sheet.listState === "error"
            title: qsTrId("connection_networkListLoadFailed")
            titleFont: Qt.font({ pixelSize: 16, weight: Font.Bold })
            subtitle: sheet.controller ? sheet.controller.loadError : ""
            showButton: true
            buttonText: qsTrId("base_retry")
            pressAction: () => sheet.controller.retry()
        }
        StatusFeedbackWidget {
            objectName: "networkListEmpty"
            anchors.fill: parent
            visible: sheet.listState === "empty"
            title: qsTrId("connection_noJoinedNetworks")
            titleFont: Qt.font({ pixelSize: 16, weight: Font.Bold })
            showButton: false
        }
    }

    // The strip of a reload over shown rows; empty at the same height otherwise.
    Item {
        objectName: "spinnerStrip"
        width: sheet.innerWidth
        height: 20
        HalfRingSpinner {
            objectName: "reloadSpinner"
            anchors.centerIn: parent
            size: 16
            visible: sheet.controller ? sheet.controller.isLoadingNetworks && sheet.rows.length > 0 : false
            Accessible.name: qsTrId("base_loading")
        }
    }

    Item {
        objectName: "newNetworkDivider"
        width: sheet.innerWidth
        height: dividerText.implicitHeight
        Rectangle {
            anchors.left: parent.left
            anchors.right: dividerText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: BaseColor.divider
        }
        Text {
            id: dividerText
            objectName: "dividerText"
            anchors.centerIn: parent
            text: qsTrId("connection_connectNewNetwork")
            color: "#ff8a8f99"
            font.pixelSize: 12
        }
        Rectangle {
            anchors.left: dividerText.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: BaseColor.divider
        }
    }

    NetworkActionCard {
        objectName: "enterAccessCodeCard"
        width: sheet.innerWidth
        icon: "qrc:/asset/svg/keyboard_regular.svg"
        label: qsTrId("connection_enterAccessCode")
        cardEnabled: sheet.controller ? sheet.controller.canRunAction : false
        tapAction: () => sheet.controller.enterAccessCode()
    }

    // ---- Reveal: after the frame that laid the list out, jump once to the requested row ----
    function revealLater() {
        if (controller && controller.pendingRevealRow() >= 0) revealTimer.restart()
    }
    Timer {
        id: revealTimer
        interval: 0
        onTriggered: {
            const row = sheet.controller ? sheet.controller.pendingRevealRow() : -1
            if (row < 0 || !list.visible) return
            list.contentY = sheet.controller.revealOffset(row, list.contentHeight - list.height)
            sheet.controller.revealed(row)
        }
    }

    Component {
        id: networkRow
        Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "networkRow_" + modelData.key

            width: rowColumn.width
            height: 72
            radius: 12
            color: "white"
            border.width: 1
            border.color: modelData.isSelected ? BaseColor.primary : BaseColor.divider
            Behavior on border.color { ColorAnimation { duration: 120 } }

            NetworkRadioIndicator {
                id: radio
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                isSelected: row.modelData.isSelected
                isManaging: sheet.managing
            }
            DeviceProductIcon {
                id: product
                anchors.left: radio.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                model: row.modelData.model
            }
            Text {
                objectName: "networkName"
                anchors.left: product.right
                anchors.leftMargin: 12
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.name
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: BaseColor.blactText
                font.pixelSize: 16
                font.weight: Font.Medium
            }
            KeyStop {
                objectName: "rowStop"
                enabled: row.modelData.canSelect
                // The scrolling list clips a mark drawn outside the row.
                focusOutset: -4
                focusRadius: row.radius
                tapAction: () => sheet.controller.select(row.index)
            }
            MouseArea {
                anchors.fill: parent
                enabled: row.modelData.canSelect
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: sheet.controller.select(row.index)
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                HalfRingSpinner {
                    objectName: "rowSpinner"
                    visible: row.modelData.isBusy
                    size: 16
                }
                Image {
                    objectName: "renameControl"
                    visible: !row.modelData.isBusy && sheet.managing
                    width: 24
                    height: 24
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/asset/png/icons/edit_name.png"
                    KeyStop {
                        objectName: "renameStop"
                        focusOutset: 2
                        focusRadius: 4
                        tapAction: () => sheet.controller.rename(row.index)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sheet.controller.rename(row.index)
                    }
                }
                Image {
                    objectName: "deleteControl"
                    visible: !row.modelData.isBusy && sheet.managing && row.modelData.canDelete
                    width: 24
                    height: 24
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/asset/svg/trash_can_regular.svg"
                    KeyStop {
                        objectName: "deleteStop"
                        focusOutset: 2
                        focusRadius: 4
                        tapAction: () => sheet.controller.remove(row.index)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sheet.controller.remove(row.index)
                    }
                }
                Image {
                    objectName: "rowChevron"
                    visible: !row.modelData.isBusy && !sheet.managing && !row.modelData.isSelected
                    width: 24
                    height: 24
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/asset/png/icons/row_right.png"
                }
            }
        }
    }
}
