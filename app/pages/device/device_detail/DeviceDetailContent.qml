// The detail page's scrolling content, top to bottom: the access-code card (only with
// pending codes or expired notices), the client card, the basic-info card, 16, "Unbind",
// 24. White cards with 16 rounded corners and 16 above each. Every control is a Tab stop
// in reading order while it can act; Space, Enter or Return act as a tap does.
import QtQuick
import QtQuick.Controls
import Lumvale

Column {
    // Not "content": inside a delegate a tappable area's own "content" property would hide it.
    id: detailContent

    property DeviceDetailPage page: null
    readonly property int pendingCount: codes.count
    readonly property var notices: page ? page.expiredNotices : []
    readonly property var clientRows: page ? page.clients : []
    readonly property var info: page ? page.basicInfo : ({})
    // While a request runs the page ignores taps on the content, and so do the keys: its
    // controls are no Tab stops then.
    readonly property bool keysAct: page ? !page.isRequesting : false
    // Where the keyboard lands when a list's last row that held it goes away.
    property Item addControl: null

    // The laid-out entry of `code`, or null.
    function accessCodeEntry(code) {
        const row = page ? page.accessCodes.rowOf(code) : -1
        return row < 0 ? null : codes.itemAt(row)
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: BaseColor.divider
    }

    component IconButton: TipPressable {
        id: iconButton
        property string source
        property string iconKey
        width: 32
        height: 32
        keyboardStop: detailContent.keysAct
        focusRadius: 4
        // The ring hugs the icon inside its box, clear of a text in the row below.
        focusOutset: -2
        Image {
            objectName: iconButton.iconKey
            anchors.centerIn: parent
            width: 16
            height: 16
            sourceSize: Qt.size(32, 32)
            source: iconButton.source
        }
    }

    component Action: OxPressable {
        id: action
        property string label
        property string icon
        width: parent ? parent.width / 3 : 0
        height: 40
        keyboardStop: detailContent.keysAct
        focusRadius: 4
        Row {
            anchors.centerIn: parent
            spacing: 4
            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: action.icon !== ""
                width: 20
                height: 20
                sourceSize: Qt.size(40, 40)
                source: action.icon
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: action.label
                color: BaseColor.primary
                font.pixelSize: 14
            }
        }
    }

    component InfoRow: Item {
        id: row
        property string label
        property string value
        default property alias trailing: trailingRow.data
        width: parent ? parent.width : 0
        height: 42
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: BaseColor.blactSubText
            font.pixelSize: 14
        }
        Row {
            id: valueRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: row.objectName + "-value"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.width * 0.6)
                text: row.value
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: BaseColor.blactText
                font.pixelSize: 14
            }
            Row { id: trailingRow; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // ---- Access codes ----

    Item { width: 1; height: 16; visible: accessCard.visible }
    Rectangle {
        id: accessCard
        objectName: "device-access-code-section"
        visible: detailContent.pendingCount > 0 || detailContent.notices.length > 0
        width: detailContent.width
        height: visible ? accessColumn.implicitHeight : 0
        radius: 16
        color: "#ffffffff"

        Column {
            id: accessColumn
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 16

            Text {
                text: qsTrId("device_accessCodeTitle")
                color: BaseColor.blactText
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            Item { width: 1; height: 8 }

            Repeater {
                id: codes
                model: detailContent.page ? detailContent.page.accessCodes : null

                delegate: Column {
                    id: entry
                    required property int index
                    required property string code
                    required property string formattedCode
                    required property string clientName
                    required property bool hasServerName
                    required property var expiresAtMs
                    objectName: "device-access-code-" + code
                    width: accessColumn.width
                    spacing: 8

                    Divider { visible: entry.index > 0 }

                    Item {
                        width: parent.width
                        height: 32
                        Text {
                            objectName: "device-access-code-name-" + entry.code
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 72
                            text: entry.clientName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: entry.hasServerName ? BaseColor.blactText : BaseColor.blactSubText
                            font.pixelSize: 12
                            font.weight: entry.hasServerName ? Font.DemiBold : Font.Normal
                        }
                        Row {
                            anchors.right: parent.right
                            IconButton {
                                objectName: "device-access-code-edit-" + entry.code
                                iconKey: "device-access-code-edit-icon-" + entry.code
                                source: "qrc:/asset/svg/pencil_line_regular.svg"
                                tapAction: () => detailContent.page.renameAccessCode(entry.code)
                            }
                            IconButton {
                                objectName: "device-access-code-delete-" + entry.code
                                source: "qrc:/asset/svg/trash_can_regular.svg"
                                tapAction: () => detailContent.page.confirmRemoveAccessCode(entry.code)
                            }
                        }
                    }

                    Text {
                        objectName: "device-access-code-text-" + entry.code
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: entry.formattedCode
                        textFormat: Text.PlainText
                        color: BaseColor.blactText
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        font.letterSpacing: 0.4
                    }

                    Text {
                        objectName: "device-access-code-countdown-" + entry.code
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: countdown.text
                        color: BaseColor.blactSubText
                        font.pixelSize: 12

                        AccessCodeCountdown {
                            id: countdown
                            clock: ViewClock
                            expiresAtMs: entry.expiresAtMs
                            onExpired: detailContent.page.expireAccessCode(entry.code)
                        }
                    }

                    Row {
                        id: actions
                        objectName: "device-access-code-actions-" + entry.code
                        width: parent.width
                        height: 40
                        Action {
                            objectName: "device-access-code-copy-" + entry.code
                            label: qsTrId("base_copy")
                            icon: "qrc:/asset/png/icons/copy.png"
                            tapAction: () => detailContent.page.copyAccessCode(entry.code)
                        }
                        Action {
                            objectName: "device-access-code-qr-" + entry.code
                            label: qsTrId("device_qrCode")
                            icon: "qrc:/asset/svg/device_access_code.svg"
                            tapAction: () => detailContent.page.showAccessCodeQr(entry.code)
                        }
                        Action {
                            objectName: "device-access-code-share-" + entry.code
                            label: qsTrId("base_share")
                            icon: "qrc:/asset/png/icons/share.png"
                            tapAction: () => detailContent.page.shareAccessCode(entry.code)
                        }
                    }
                }
            }
            RowKeyboardKeeper {
                rows: codes
                fallback: detailContent.addControl
            }

            Item { width: 1; height: 8; visible: expiredPanel.visible }
            Rectangle {
                id: expiredPanel
                objectName: "device-expired-code-panel"
                visible: detailContent.notices.length > 0
                width: parent.width
                height: visible ? expiredColumn.implicitHeight : 0
                radius: 12
                color: "#fff5f6f8"

                Column {
                    id: expiredColumn
                    x: 12
                    width: parent.width - 24
                    topPadding: 8
                    bottomPadding: 8
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 32
                        OxPressable {
                            objectName: "device-expired-code-toggle"
                            width: toggleRow.implicitWidth
                            height: parent.height
                            keyboardStop: detailContent.keysAct
                            focusRadius: 4
                            tapAction: () => detailContent.page.toggleExpiredAccessCodes()
                            Row {
                                id: toggleRow
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Image {
                                    objectName: "device-expired-code-chevron"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    sourceSize: Qt.size(48, 48)
                                    source: detailContent.page && detailContent.page.showExpiredAccessCodes
                                            ? "qrc:/asset/png/icons/row_down.png" : "qrc:/asset/png/icons/row_right.png"
                                }
                                Text {
                                    objectName: "device-expired-code-title"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTrId("device_expiredCodeTitle")
                                    color: BaseColor.blactText
                                    font.pixelSize: 14
                                }
                                TipPressable {
                                    objectName: "device-expired-code-info"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20
                                    height: 20
                                    // A fixed text, the same in every language.
                                    tooltip: "Expired Code"
                                    keyboardStop: detailContent.keysAct
                                    focusRadius: width / 2
                                    // On the box's edge the ring keeps clear of the title's
                                    // letters, 4 px to the left, and of the icon inside.
                                    focusOutset: 0
                                    tapAction: () => detailContent.page.showExpiredAccessCodesInfo()
                                    Image {
                                        anchors.centerIn: parent
                                        width: 16
                                        height: 16
                                        sourceSize: Qt.size(32, 32)
                                        source: "qrc:/asset/png/icons/ask_gray.png"
                                    }
                                }
                            }
                        }
                        IconButton {
                            objectName: "device-expired-code-clear"
                            anchors.right: parent.right
                            tooltip: qsTrId("base_delete")
                            enabled: detailContent.page ? !detailContent.page.isClearingExpiredAccessCodes : false
                            source: enabled ? "qrc:/asset/svg/trash_can_regular.svg" : ""
                            tapAction: () => detailContent.page.clearExpiredAccessCodes()
                            HalfRingSpinner {
                                anchors.centerIn: parent
                                size: 14
                                visible: !parent.enabled
                            }
                        }
                    }

                    Flow {
                        objectName: "device-expired-code-list"
                        visible: detailContent.page ? detailContent.page.showExpiredAccessCodes : false
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: detailContent.notices
                            delegate: Rectangle {
                                required property var modelData
                                objectName: modelData.key
                                width: chip.implicitWidth + 16
                                height: 28
                                radius: 14
                                color: "#ffffffff"
                                Text {
                                    id: chip
                                    anchors.centerIn: parent
                                    text: parent.modelData.text
                                    textFormat: Text.PlainText
                                    color: BaseColor.blactSubText
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Clients ----

    Item { width: 1; height: 16 }
    Rectangle {
        objectName: "device-client-section"
        width: detailContent.width
        height: clientColumn.implicitHeight
        radius: 16
        color: "#ffffffff"

        Column {
            id: clientColumn
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 8

            Text {
                objectName: "device-client-title"
                text: qsTrId("device_client").replace("@count", detailContent.clientRows.length)
                color: BaseColor.blactText
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            Item { width: 1; height: 8 }

            Repeater {
                id: clients
                model: detailContent.clientRows
                delegate: Column {
                    id: client
                    required property var modelData
                    readonly property string clientId: modelData.id
                    objectName: "device-client-item-" + clientId
                    width: clientColumn.width

                    Divider {}
                    Item {
                        width: parent.width
                        height: 36
                        Rectangle {
                            objectName: "device-client-status-" + client.clientId
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: client.modelData.connected ? "#ff00c8b5" : "#ffc4c5c6"
                        }
                        Text {
                            objectName: "device-client-name-" + client.clientId
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 72
                            text: client.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: BaseColor.blactText
                            font.pixelSize: 14
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            IconButton {
                                objectName: "device-client-edit-" + client.clientId
                                iconKey: "device-client-edit-icon-" + client.clientId
                                source: "qrc:/asset/svg/pencil_line_regular.svg"
                                tapAction: () => detailContent.page.editClientName(client.clientId)
                            }
                            IconButton {
                                objectName: "device-client-delete-" + client.clientId
                                iconKey: "device-client-delete-icon-" + client.clientId
                                source: "qrc:/asset/svg/trash_can_regular.svg"
                                tapAction: () => detailContent.page.deleteClient(client.clientId)
                            }
                        }
                    }
                    Item {
                        objectName: "device-client-time-" + client.clientId
                        width: parent.width
                        height: 28
                        Text {
                            id: timeLabel
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: client.modelData.timeLabel
                            color: BaseColor.blactSubText
                            font.pixelSize: 12
                        }
                        Text {
                            objectName: "device-client-last-access-time-" + client.clientId
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - timeLabel.x - timeLabel.implicitWidth - 8
                            horizontalAlignment: Text.AlignRight
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            text: client.modelData.timeValue
                            color: BaseColor.blactSubText
                            font.pixelSize: 12
                        }
                    }
                }
            }
            RowKeyboardKeeper {
                rows: clients
                fallback: detailContent.addControl
            }
        }
    }

    // ---- Basic info ----

    Item { width: 1; height: 16 }
    Rectangle {
        objectName: "device-basic-info-section"
        width: detailContent.width
        height: infoColumn.implicitHeight
        radius: 16
        color: "#ffffffff"
        clip: true

        Column {
            id: infoColumn
            width: parent.width

            OxPressable {
                objectName: "device-basic-info-header"
                width: parent.width
                height: 62
                keyboardStop: detailContent.keysAct
                // The card clips a mark drawn outside the row.
                focusOutset: -4
                focusRadius: 16
                tapAction: () => detailContent.page.toggleShowInfo()
                Item {
                    width: parent.width
                    height: 62
                    Text {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("device_basicInfo")
                        color: BaseColor.blactText
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Image {
                        objectName: "device-basic-info-arrow"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        sourceSize: Qt.size(48, 48)
                        source: detailContent.page && detailContent.page.showInfo ? "qrc:/asset/png/icons/row_down.png"
                                                                      : "qrc:/asset/png/icons/row_right.png"
                    }
                }
            }

            Column {
                objectName: "device-basic-info-rows"
                visible: detailContent.page ? detailContent.page.showInfo : false
                width: parent.width

                Divider {}

                OxPressable {
                    objectName: "device-basic-info-name"
                    width: parent.width
                    height: 42
                    keyboardStop: detailContent.keysAct
                    focusOutset: -4
                    focusRadius: 16
                    tapAction: () => detailContent.page.editName()
                    InfoRow {
                        objectName: "device-basic-info-name-row"
                        width: parent.width
                        label: qsTrId("device_name")
                        value: detailContent.info.name || ""
                        Image {
                            objectName: "device-basic-info-edit-icon"
                            width: 16
                            height: 16
                            sourceSize: Qt.size(32, 32)
                            source: "qrc:/asset/svg/pencil_line_regular.svg"
                        }
                    }
                }
                InfoRow {
                    objectName: "device-basic-info-device-id"
                    label: qsTrId("device_deviceId")
                    value: detailContent.info.deviceId || ""
                }
                InfoRow {
                    objectName: "device-basic-info-mac"
                    label: qsTrId("device_macAddress")
                    value: detailContent.info.mac || ""
                }
                InfoRow {
                    objectName: "device-basic-info-version"
                    label: qsTrId("device_firmwareVersion")
                    value: detailContent.info.version || ""
                }
            }
        }
    }

    // ---- Unbind ----

    Item { width: 1; height: 16 }
    OxPressable {
        objectName: "device-unbind"
        width: detailContent.width
        height: 48
        keyboardStop: detailContent.keysAct
        // The scrolling list clips a mark drawn outside the button, which spans it.
        focusOutset: -4
        focusRadius: 24
        tapAction: () => detailContent.page.unbind()
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "#fffdebf1"
            border.width: 1
            border.color: "#ffe04c7e"
            Row {
                anchors.centerIn: parent
                spacing: 6
                Image {
                    objectName: "device-unbind-icon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    sourceSize: Qt.size(40, 40)
                    source: "qrc:/asset/svg/link_off_regular.svg"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("device_unbind")
                    color: "#ffe04c7e"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
            }
        }
    }
    Item { width: 1; height: 24 }
}
