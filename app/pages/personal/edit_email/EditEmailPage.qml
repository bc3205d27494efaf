// The e-mail change: the window header and the top bar, then, in a column at most 520
// wide that scrolls when the window is too low, the title, an information card, the
// label, a card with the address field (read-only while the current address is proved),
// a divider and the code row with its send button, and the action button. The address is
// drawn as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "editEmailPage"

    property QtObject controller
    readonly property bool verifyCurrent: controller ? controller.isVerifyCurrentStep : false
    readonly property color accent: "#ff5271ec"

    color: BaseColor.pageBackground

    Component.onCompleted: if (controller) emailInput.setText(controller.emailInput)

    Connections {
        target: page.controller
        function onFieldsCleared() {
            emailInput.setText("")
            codeInput.setText("")
        }
    }

    // The hint inside an empty field (its parent).
    component Hint: Text {
        readonly property bool fieldEmpty: parent && parent.text === "" && parent.preeditText === ""
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: fieldEmpty
        elide: Text.ElideRight
        color: "#ffb0b3ba"
        font.pixelSize: 16
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "editEmailHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "editEmailTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Flickable {
        objectName: "editEmailScroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight
        // Scrolls only when the column is taller than the room.
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "editEmailColumn"
            width: Math.min(520, parent.width) - 32
            x: (parent.width - width) / 2
            bottomPadding: 24
            spacing: 16

            Text {
                objectName: "editEmailTitle"
                width: parent.width
                text: qsTrId("accounts_editEmailTitle")
                color: BaseColor.blactText
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Rectangle {
                objectName: "editEmailInfoCard"
                width: parent.width
                height: infoRow.implicitHeight + 24
                radius: 12
                color: "white"
                Row {
                    id: infoRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Image {
                        width: 16
                        height: 16
                        sourceSize: Qt.size(32, 32)
                        source: "qrc:/asset/png/icons/ask.png"
                    }
                    Text {
                        objectName: "editEmailInfoText"
                        width: parent.width - 24
                        wrapMode: Text.Wrap
                        text: page.controller ? page.controller.infoText : ""
                        color: BaseColor.greyText
                        font.pixelSize: 14
                    }
                }
            }
            Text {
                objectName: "editEmailLabel"
                text: qsTrId("auth_emailAndVerificationCode")
                color: BaseColor.blactText
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Rectangle {
                objectName: "editEmailCard"
                width: parent.width
                height: 97
                radius: 12
                color: "white"

                Item {
                    id: emailRow
                    width: parent.width
                    height: 48
                    FormattedTextInput {
                        id: emailInput
                        objectName: "editEmailAddressInput"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: emailClear.left
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 16
                        color: page.verifyCurrent ? BaseColor.greyText : BaseColor.blactText
                        readOnly: page.verifyCurrent
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        EnterKey.type: Qt.EnterKeyNext
                        formatEdit: (oldText, oldCaret, newText, newCaret) =>
                            page.controller.formatEmailEdit(oldText, oldCaret, newText, newCaret)
                        onEdited: (text) => page.controller.onEmailChanged(text)
                        Hint {
                            visible: !page.verifyCurrent && fieldEmpty
                            text: qsTrId("accounts_editEmailNewEmailPlaceholder")
                        }
                    }
                    InputClearSuffix {
                        id: emailClear
                        objectName: "editEmailAddressClear"
                        visible: !page.verifyCurrent
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        field: emailInput
                        onChanged: (text) => page.controller.onEmailChanged(text)
                    }
                }
                Rectangle {
                    x: 16
                    y: 48
                    width: parent.width - 32
                    height: 1
                    color: BaseColor.divider
                }
                Item {
                    y: 49
                    width: parent.width
                    height: 48
                    FormattedTextInput {
                        id: codeInput
                        objectName: "editEmailCodeInput"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: codeClear.left
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 16
                        color: BaseColor.blactText
                        maximumLength: 6
                        inputMethodHints: Qt.ImhDigitsOnly
                        EnterKey.type: Qt.EnterKeyDone
                        formatEdit: (oldText, oldCaret, newText, newCaret) =>
                            page.controller.formatCodeEdit(oldText, oldCaret, newText, newCaret)
                        onEdited: (text) => page.controller.onVerificationCodeChanged(text)
                        Hint { text: qsTrId("auth_verificationCode") }
                    }
                    InputClearSuffix {
                        id: codeClear
                        objectName: "editEmailCodeClear"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        field: codeInput
                        onChanged: (text) => page.controller.onVerificationCodeChanged(text)
                        OxPressable {
                            objectName: "editEmailSendCode"
                            width: sendText.implicitWidth + 16
                            height: 48
                            tapAction: page.controller && page.controller.canSendCode
                                       ? () => page.controller.sendCodeTapped() : null
                            Item {
                                width: sendText.implicitWidth + 16
                                height: 48
                                Text {
                                    id: sendText
                                    objectName: "editEmailSendCodeText"
                                    anchors.centerIn: parent
                                    text: page.controller ? page.controller.sendCodeText : ""
                                    color: page.controller && page.controller.canSendCode ? page.accent
                                                                                         : BaseColor.greyText
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 8 }
            LoadingButtonWidget {
                buttonKey: "edit_email_submit_button"
                width: parent.width
                text: page.controller ? page.controller.actionText : ""
                isLoading: page.controller ? page.controller.isSubmitting : false
                pressAction: page.controller && page.controller.canTapSubmit ? () => page.controller.submitTapped() : null
            }
        }
    }
}
