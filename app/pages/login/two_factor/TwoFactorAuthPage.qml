// The two-factor page: the window header and the top bar (back closes the page without
// success), then a column 422 wide with a padding of 23.5: the title, the method tabs,
// the description, six code cells (one Tab stop), the error line (announced when it appears), the trust
// box with the e-mail code action (a Tab stop while it can send), and Done; the method
// tab not shown is a Tab stop too. Every action
// goes to the controller; the e-mail address comes from the control plane and is drawn
// as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "twoFactorAuthPage"

    property QtObject controller
    readonly property bool submitting: controller ? controller.isSubmitting : false
    readonly property bool emailMethod: controller ? controller.isEmailMethod : false
    readonly property color accent: "#ff5271ec"
    readonly property color errorColour: "#ffe04c7e"

    color: BaseColor.pageBackground

    Component.onCompleted: AfterNextFrame.run(page, () => { if (page.controller) page.controller.onReady() })

    Connections {
        target: page.controller
        function onCellsChanged() {
            for (let i = 0; i < cellRow.cells.length; ++i) cellRow.cells[i].input.setText(page.controller.cellTexts[i])
        }
        // Some requests come by themselves (on opening, after a frame, once a paste is read):
        // under a cover the cell waits until it has closed.
        function onFocusRequested(cell) {
            if (cell < 0) cellRow.unfocusCells()
            else cellRow.handTo(cell)
        }
    }

    // A cell: its frame, red after a refused code, and the digit's field inside it.
    component Cell: Rectangle {
        id: cell
        required property int index
        readonly property alias input: field
        objectName: "twoFactorCell" + index
        radius: 8
        color: "white"
        border.width: 1
        border.color: page.controller && page.controller.hasCodeError ? page.errorColour : "#ffdcdfe6"

        FormattedTextInput {
            id: field
            objectName: "twoFactorCellInput" + cell.index
            anchors.fill: parent
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            color: BaseColor.blactText
            font.pixelSize: 22
            font.weight: Font.Bold
            inputMethodHints: Qt.ImhDigitsOnly
            EnterKey.type: cell.index === 5 ? Qt.EnterKeyDone : Qt.EnterKeyNext
            readOnly: page.submitting
            activeFocusOnPress: false
            selectByMouse: false
            formatEdit: (oldText, oldCaret, newText, newCaret) =>
                page.controller.formatCellEdit(oldText, oldCaret, newText, newCaret)
            onEdited: (text) => page.controller.onCodeChanged(cell.index, text)
            onAccepted: page.controller.submit()
            onActiveFocusChanged: if (activeFocus && page.submitting) focus = false
            Keys.onPressed: (event) => {
                event.accepted = page.controller.handleCodeKeyEvent(cell.index, event.key, event.modifiers, true)
            }
            Keys.onReleased: (event) => {
                event.accepted = page.controller.handleCodeKeyEvent(cell.index, event.key, event.modifiers, false)
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onClicked: page.controller.handleCodeCellTap(cell.index)
        }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "twoFactorHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "twoFactorTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Flickable {
        objectName: "twoFactorScroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "twoFactorColumn"
            width: 422
            x: (parent.width - width) / 2
            leftPadding: 23.5
            rightPadding: 23.5
            topPadding: 24
            bottomPadding: 24
            spacing: 24
            readonly property real innerWidth: width - leftPadding - rightPadding

            Text {
                objectName: "twoFactorTitle"
                width: column.innerWidth
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("auth_twoFactorTitle")
                wrapMode: Text.Wrap
                color: BaseColor.blactText
                font.pixelSize: 24
                font.weight: Font.Bold
            }

            Rectangle {
                id: tabs
                objectName: "twoFactorTabs"
                width: column.innerWidth
                height: 44
                radius: 10
                color: "#fff2f3f5"

                Rectangle {
                    objectName: "twoFactorTabHighlight"
                    y: 0
                    width: tabs.width / 2
                    height: tabs.height
                    radius: tabs.radius
                    color: page.accent
                    x: page.emailMethod ? tabs.width / 2 : 0
                    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                }

                Repeater {
                    model: [
                        { key: "auth_twoFactorAuthenticatorTab", method: 0, name: "twoFactorTabAuthenticator" },
                        { key: "auth_twoFactorEmailTab", method: 1, name: "twoFactorTabEmail" }
                    ]
                    OxPressable {
                        required property var modelData
                        objectName: modelData.name
                        x: modelData.method * tabs.width / 2
                        width: tabs.width / 2
                        height: tabs.height
                        // The tab of the method shown does nothing, so the keyboard passes it by.
                        keyboardStop: page.controller !== null && page.controller.currentMethod !== modelData.method
                                      && !page.submitting
                        focusRadius: tabs.radius
                        tapAction: () => page.controller.switchMethod(modelData.method)
                        Text {
                            objectName: parent.objectName + "Label"
                            width: tabs.width / 2
                            height: tabs.height
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: qsTrId(modelData.key)
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            color: (page.controller && page.controller.currentMethod === modelData.method)
                                   ? "white" : BaseColor.blactText
                            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
                        }
                    }
                }
            }

            Text {
                objectName: "twoFactorDescription"
                width: column.innerWidth
                wrapMode: Text.Wrap
                color: BaseColor.greyText
                font.pixelSize: 14
                textFormat: Text.StyledText
                function escaped(value) {
                    return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
                }
                text: page.emailMethod
                      ? escaped(qsTrId("auth_twoFactorEmailTip")).replace(/ $/, "&nbsp;") + "<font color=\"" + BaseColor.blactText + "\">"
                        + escaped(page.controller ? page.controller.emailAddress : "") + "</font>"
                      : escaped(qsTrId("auth_twoFactorAuthenticatorTip"))
            }

            CodeInputRow {
                id: cellRow
                objectName: "twoFactorCells"
                width: column.innerWidth
                height: 48
                maxCellWidth: 48
                halves: false
                markKey: "twoFactorCellMark"
                keyboardStop: !page.submitting
                refused: page.controller ? page.controller.hasCodeError : false
                onKeyboardEntered: cell => { if (page.controller) page.controller.focusCell(cell) }
                Cell { index: 0 }
                Cell { index: 1 }
                Cell { index: 2 }
                Cell { index: 3 }
                Cell { index: 4 }
                Cell { index: 5 }
            }

            Text {
                id: errorLine
                objectName: "twoFactorError"
                visible: page.controller ? page.controller.hasCodeError : false
                width: column.innerWidth
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("auth_twoFactorVerifyError")
                color: page.errorColour
                font.pixelSize: 14
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                onVisibleChanged: if (visible) AccessibleAlert.announce(errorLine)
            }

            Item {
                objectName: "twoFactorTrustRow"
                width: column.innerWidth
                height: 24

                OxPressable {
                    objectName: "twoFactorTrust"
                    anchors.verticalCenter: parent.verticalCenter
                    width: trustRow.implicitWidth
                    height: 24
                    keyboardStop: true
                    focusRadius: 4
                    focusOutset: textFocusOutset
                    tapAction: () => page.controller.toggleTrustDevice()
                    Row {
                        id: trustRow
                        spacing: 8
                        Rectangle {
                            objectName: "twoFactorTrustBox"
                            readonly property bool on: page.controller ? page.controller.trustDevice : false
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 4
                            color: on ? page.accent : "white"
                            border.width: on ? 0 : 1
                            border.color: "#ffb0b3ba"
                            Behavior on color { ColorAnimation { duration: 160 } }
                            Text {
                                objectName: "twoFactorTrustCheck"
                                anchors.centerIn: parent
                                text: "\u2713"
                                color: "white"
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                opacity: parent.on ? 1 : 0
                                Behavior on opacity { NumberAnimation { duration: 160 } }
                            }
                        }
                        Text {
                            objectName: "twoFactorTrustLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("auth_twoFactorTrustDevice")
                            color: BaseColor.blactText
                            font.pixelSize: 14
                        }
                    }
                }

                OxPressable {
                    id: resend
                    objectName: "twoFactorResend"
                    readonly property bool available: page.emailMethod && page.controller
                                                      && !page.controller.isCountingDown && !page.controller.isResending
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: resendLabel.implicitWidth
                    height: 24
                    keyboardStop: true
                    focusRadius: 4
                    focusOutset: textFocusOutset
                    opacity: page.emailMethod ? 1 : 0
                    enabled: page.emailMethod
                    tapAction: available ? () => page.controller.resend() : null
                    // Once the code was sent the action does nothing until the countdown
                    // ends, so the keyboard goes on to the cells the mailed code goes into,
                    // once it is back from a cover or another window; a request that failed
                    // leaves it here, to send again.
                    readonly property bool counting: page.controller ? page.controller.isCountingDown : false
                    onCountingChanged: if (counting) cellRow.enterFrom(resend)
                    Text {
                        id: resendLabel
                        objectName: "twoFactorResendLabel"
                        height: 24
                        verticalAlignment: Text.AlignVCenter
                        text: page.controller ? page.controller.resendLabel : ""
                        color: resend.available ? page.accent : "#ff555557"
                        font.pixelSize: 14
                    }
                }
            }

            LoadingButtonWidget {
                objectName: "twoFactorDone"
                buttonKey: "twoFactorDone"
                width: column.innerWidth
                height: 48
                text: qsTrId("base_done")
                isLoading: page.submitting
                pressAction: page.controller && page.controller.canSubmit ? () => page.controller.submit() : null
            }
        }
    }
}
