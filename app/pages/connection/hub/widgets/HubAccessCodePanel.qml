// The access-code panel: eight one-character cells with the hub's code page around them
// (title, help link, tip, My Networks, already-in-network actions, Cancel) or, with
// `embeddedInAddNetworkSheet`, the add-network sheet's body. The cells' behaviour is
// HubAccessCodePanelLogic's; this view draws its state and the hub controller's (`logic`).
// QML reserves "on..." names for handlers, so the host's callbacks are "...Action":
// `submitAction(code)`, `openMyNetworksAction()` and `closeAction()`.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: panel

    property QtObject logic: null
    property real topSpacing: 48
    property var submitAction: null
    property bool showMyNetworksAction: false
    property var openMyNetworksAction: null
    property bool embeddedInAddNetworkSheet: false
    property var closeAction: null
    property string scannedAccessCode

    readonly property color errorColor: "#E04C7E"
    readonly property color accentColor: "#5271EC"
    readonly property alias cellLogic: cellLogic
    readonly property bool showsMyNetworksRow: showMyNetworksAction && !cellLogic.alreadyInNetwork

    implicitWidth: 375
    implicitHeight: layout.item ? layout.item.implicitHeight : 0

    HubAccessCodePanelLogic {
        id: cellLogic
        host: panel.logic
        embeddedInAddNetworkSheet: panel.embeddedInAddNetworkSheet
        scannedAccessCode: panel.scannedAccessCode
        clock: ViewClock
        clipboard: ViewClipboard
        view: panel
        onSubmitRequested: code => {
            if (typeof panel.submitAction === "function") panel.submitAction(code)
        }
    }

    // A cell: its frame, coloured by the code's state, and the text field inside it.
    component CodeCell: OxPressable {
        id: cell

        required property int index
        readonly property alias input: field
        readonly property color borderColor: cellLogic.rejected ? panel.errorColor
            : cellLogic.complete ? "#F1F3FE"
            : BaseColor.inputCodeCoclor
        readonly property color backgroundColor: cellLogic.rejected ? "#FFF0F2" : cellLogic.complete ? "#F5FAFD" : "white"
        readonly property color characterColor: cellLogic.rejected ? panel.errorColor : BaseColor.blactText

        implicitHeight: 56
        enabled: !cellLogic.inputLocked
        tapAction: () => cellLogic.tapped(index)

        BoxShadow {
            y: cell.height - 8
            width: cell.width
            height: 16
            color: BaseColor.inputCodeCoclor
            offsetY: 2
            blurRadius: 8
        }
        Rectangle {
            objectName: "hub-access-code-box-" + cell.index
            width: cell.width
            height: cell.height
            radius: 8
            color: cell.backgroundColor
            border.width: 1
            border.color: cell.borderColor

            TextInput {
                id: field
                objectName: "hub-access-code-cell-" + cell.index
                anchors.fill: parent
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                text: cellLogic.cells[cell.index]
                color: cell.characterColor
                font.pixelSize: 24
                font.weight: Font.DemiBold
                validator: HubAccessCodeCellValidator {}
                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                readOnly: cellLogic.inputLocked || cellLogic.fillInProgress
                cursorVisible: activeFocus && !cellLogic.inputLocked
                selectByMouse: false
                activeFocusOnPress: false
                // Taps go to the cell's frame, whose handler focuses the cell: a mask over
                // no content holds no point, so the field never takes a press itself.
                containmentMask: ContentHitMask {}

                onTextEdited: cellLogic.textEdited(cell.index, text)
                onTextChanged: cellLogic.cellTextChanged(cell.index, text)
                Keys.onPressed: event => { event.accepted = cellLogic.keyPressed(cell.index, event.key, event.modifiers) }
            }
        }
    }

    // One Tab stop on the code page and in the add-network sheet alike, while it takes codes.
    component Cells: CodeInputRow {
        id: cells
        width: parent.width
        height: 56
        markKey: "hub-access-code-mark"
        keyboardStop: !cellLogic.inputLocked
        refused: cellLogic.refused
        onKeyboardEntered: cell => cellLogic.keyboardEntered(cell)
        // Not a cell: the row's default list holds its cells.
        resources: Connections {
            target: cellLogic
            function onFocusedCellChanged() {
                if (cellLogic.focusedCell >= 0) cells.handTo(cellLogic.focusedCell)
                else cells.unfocusCells()
            }
        }
        CodeCell { index: 0 }
        CodeCell { index: 1 }
        CodeCell { index: 2 }
        CodeCell { index: 3 }
        CodeCell { index: 4 }
        CodeCell { index: 5 }
        CodeCell { index: 6 }
        CodeCell { index: 7 }
    }

    // The tip under the cells for the code status, centred at the top of an area of at
    // least the status's minimum height.
    component TipArea: Item {
        objectName: "hub-access-code-tip-area"
        width: parent.width
        implicitHeight: Math.max(cellLogic.tipMinHeight,
                                 cellLogic.tipKind === HubAccessCodePanelLogic.NoTip ? 0 : cellLogic.tipSpacing + tip.height)

        HalfRingSpinner {
            objectName: "hub-access-code-spinner"
            visible: cellLogic.tipKind === HubAccessCodePanelLogic.SpinnerTip
            anchors.horizontalCenter: parent.horizontalCenter
            y: cellLogic.tipSpacing
            size: 20
            period: 1200
            strokeWidth: 2
        }
        Text {
            id: tip
            objectName: "hub-access-code-tip"
            visible: cellLogic.tipKind === HubAccessCodePanelLogic.TextTip
            width: parent.width
            y: cellLogic.tipSpacing
            height: visible ? implicitHeight : 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: cellLogic.tipIsError ? panel.errorColor : BaseColor.blactText
            text: {
                const key = cellLogic.tipKey
                if (key === "") return ""
                const translated = qsTrId(key)
                return key === "connection_tryAgainInTime" ? translated.replace("@time@", cellLogic.formattedTime()) : translated
            }
        }
    }

    Loader {
        id: layout
        width: panel.width
        sourceComponent: panel.embeddedInAddNetworkSheet ? sheetBody : codePage
    }

    Component {
        id: codePage
        Column {
            width: panel.width

            Text {
                objectName: "hub-access-code-title"
                width: parent.width
                text: qsTrId(panel.logic && panel.logic.isAddingNetwork ? "connection_addNetworkTitle"
                                                                         : "connection_connectToHomeNetworkTitle")
                textFormat: Text.PlainText
                color: BaseColor.blactText
                font.pixelSize: 30
                font.weight: Font.Bold
            }
            Item { width: 1; height: panel.topSpacing }
            Item {
                objectName: "hub-access-code-subtitle"
                width: parent.width
                height: 24
                Text {
                    objectName: "hub-access-code-label"
                    anchors.left: parent.left
                    anchors.right: link.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("scan_accessCode")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                OxPressable {
                    id: link
                    objectName: "hub-access-code-help-link"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: linkRow.implicitWidth
                    height: 24
                    keyboardStop: true
                    focusRadius: 4
                    // The keyboard leaves the cells for the help and comes back to them; one
                    // on the link itself stays there, so closing the help gives it back here.
                    tapAction: () => {
                        cellLogic.clearAccessCodeErrorForOtherAction()
                        if (!link.activeFocus) codeCells.dropKeyboard()
                        HubAccessCodeInfoSheet.show()
                    }
                    Row {
                        id: linkRow
                        height: 24
                        spacing: 4
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            sourceSize: Qt.size(32, 32)
                            source: "qrc:/asset/png/icons/ask.png"
                        }
                        Text {
                            objectName: "hub-access-code-help-text"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("scan_whereItIs")
                            textFormat: Text.PlainText
                            color: panel.accentColor
                            font.pixelSize: 14
                        }
                    }
                }
            }
            Item { width: 1; height: 16 }
            Cells {
                id: codeCells
                separatorKey: "hub-access-code-separator"
            }
            // The tip and the My Networks row, in an area of a fixed least height.
            Item {
                objectName: "hub-access-code-feedback"
                width: parent.width
                height: Math.max(panel.showsMyNetworksRow ? 200 : 144, feedback.implicitHeight)
                Column {
                    id: feedback
                    width: parent.width
                    TipArea {}
                    Item { width: 1; height: panel.showsMyNetworksRow ? 16 : 0 }
                    OxPressable {
                        id: myNetworks
                        objectName: "hub-my-networks-button"
                        readonly property bool active: typeof panel.openMyNetworksAction === "function"
                                                       && !(panel.logic && panel.logic.isNetworkOperationRunning)
                        visible: panel.showsMyNetworksRow
                        width: parent.width
                        height: visible ? 48 : 0
                        enabled: active
                        keyboardStop: true
                        focusRadius: 12
                        tapAction: () => panel.openMyNetworksAction()
                        Rectangle {
                            objectName: "hub-my-networks-frame"
                            width: myNetworks.width
                            height: 48
                            radius: 12
                            color: myNetworks.active ? "white" : "#F5FAFD"
                            border.width: 1
                            border.color: "#E3E3E3"
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                opacity: myNetworks.active ? 1 : 0.45
                                Image {
                                    objectName: "hub-my-networks-icon"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    sourceSize: Qt.size(36, 36)
                                    source: "qrc:/asset/png/icons/link.png"
                                }
                                Text {
                                    objectName: "hub-my-networks-label"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTrId("connection_switchNetworkTitle")
                                    textFormat: Text.PlainText
                                    color: BaseColor.blactSubText
                                    font.pixelSize: 16
                                }
                            }
                        }
                    }
                }
            }
            // The two ways on when the device is already in a network.
            Column {
                objectName: "hub-already-in-network-actions"
                visible: cellLogic.alreadyInNetwork
                width: parent.width
                spacing: 12
                ActionButton {
                    objectName: "hub-resume-existing-network"
                    label: qsTrId("connection_resumeExistingNetwork")
                    labelColor: BaseColor.blactText
                    action: () => cellLogic.resumeExistingNetwork()
                }
                ActionButton {
                    objectName: "hub-leave-existing-network"
                    label: qsTrId("connection_leaveNetworkToJoin")
                    labelColor: panel.accentColor
                    action: () => cellLogic.confirmLeaveExistingNetwork()
                }
            }
            OxPressable {
                objectName: "hub-add-network-cancel"
                visible: panel.logic ? panel.logic.isAddingNetwork === true : false
                anchors.horizontalCenter: parent.horizontalCenter
                width: cancelText.implicitWidth + 32
                height: visible ? 44 : 0
                keyboardStop: true
                focusRadius: 4
                tapAction: () => cellLogic.cancelAddNetwork()
                Text {
                    id: cancelText
                    anchors.centerIn: parent
                    text: qsTrId("base_cancel")
                    textFormat: Text.PlainText
                    color: panel.accentColor
                    font.pixelSize: 16
                }
            }
        }
    }

    component ActionButton: OxPressable {
        id: button
        property string label
        property color labelColor
        property var action: null
        width: parent.width
        height: 48
        keyboardStop: true
        focusRadius: 12
        tapAction: () => action()
        Rectangle {
            width: button.width
            height: 48
            radius: 12
            color: "white"
            border.width: 1
            border.color: "#E3E3E3"
            Text {
                objectName: button.objectName + "-label"
                anchors.centerIn: parent
                text: button.label
                textFormat: Text.PlainText
                color: button.labelColor
                font.pixelSize: 16
                font.weight: Font.Medium
            }
        }
    }

    Component {
        id: sheetBody
        Flickable {
            objectName: "hub-add-network-sheet-content"
            width: panel.width
            implicitHeight: body.implicitHeight
            height: panel.height > 0 ? panel.height : implicitHeight
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            // Inset from the panel's edges and rounded corners as the My Networks sheet's.
            Column {
                id: body
                readonly property real innerWidth: width - leftPadding - rightPadding
                width: parent.width
                spacing: 16
                padding: 20
                // The on-screen keyboard's height: none on the desktop.
                bottomPadding: padding + Qt.inputMethod.keyboardRectangle.height

                Item {
                    width: body.innerWidth
                    height: 28
                    Text {
                        objectName: "hub-add-network-title"
                        anchors.centerIn: parent
                        text: qsTrId("connection_connectToNetworkTitle")
                        textFormat: Text.PlainText
                        color: BaseColor.blactText
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                    OxPressable {
                        objectName: "hub-add-network-dialog-close"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        keyboardStop: true
                        focusRadius: 4
                        tapAction: () => { if (typeof panel.closeAction === "function") panel.closeAction() }
                        OxFontIcon {
                            anchors.centerIn: parent
                            codePoint: 0xE6A1
                            family: "OxFontIcon"
                            size: 22
                            color: BaseColor.blactSubText65
                        }
                    }
                }
                Text {
                    objectName: "hub-add-network-label"
                    width: body.innerWidth
                    text: qsTrId("scan_accessCode")
                    textFormat: Text.PlainText
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                Column {
                    width: body.innerWidth
                    Cells { separatorKey: "hub-add-network-code-separator" }
                    TipArea {}
                }
                Text {
                    objectName: "hub-add-network-help-title"
                    width: body.innerWidth
                    text: qsTrId("scan_whereIsAccessCode")
                    textFormat: Text.PlainText
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "hub-add-network-help-steps"
                    width: body.innerWidth
                    text: qsTrId("scan_accessCodeHowToSteps")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: BaseColor.blactSubText65
                    font.pixelSize: 14
                }
                Image {
                    objectName: "hub-add-network-help-picture"
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 180
                    sourceSize.height: 180
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/asset/svg/device_access_code.svg"
                }
            }
        }
    }
}
