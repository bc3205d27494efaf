// The forgotten-password screen: the window header, the top bar (its back runs the
// controller's back action), then, in a column 520 wide starting 40 below the bar, the
// centred title and either the entry view (the address, its error, "Send Reset Link") or
// the sent view (the address as typed, a divider, and "Resend Again"). The address is
// the user's own text and is drawn as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "forgetPasswordPage"

    property QtObject controller
    readonly property bool sent: controller ? controller.isEmailSent : false
    readonly property bool sending: controller ? controller.isSending : false
    readonly property color accent: "#ff5271ec"
    readonly property color errorColour: "#ffe04c7e"

    color: BaseColor.pageBackground

    Connections {
        target: page.controller
        function onFocusCleared() { emailInput.focus = false }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "forgetPasswordHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "forgetPasswordTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        backAction: () => page.controller.backAction()
    }

    Flickable {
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
            objectName: "forgetPasswordColumn"
            width: Math.min(520, parent.width)
            x: (parent.width - width) / 2
            topPadding: 40
            bottomPadding: 40

            Text {
                objectName: "forgetPasswordTitle"
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId(page.sent ? "auth_emailSent" : "auth_resetPasswordTitle")
                color: BaseColor.blactText
                font.pixelSize: 28
                font.weight: Font.Bold
            }

            Item { width: 1; height: 24 }

            Column {
                objectName: "forgetPasswordEntry"
                visible: !page.sent
                width: column.width
                spacing: 8

                Text {
                    text: qsTrId("auth_emailAddress")
                    color: BaseColor.blactText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                Rectangle {
                    objectName: "forgetPasswordEmailBox"
                    width: parent.width
                    height: 48
                    radius: 12
                    color: "white"
                    border.width: 1
                    border.color: page.controller && page.controller.hasEmailError ? page.errorColour
                                : emailInput.activeFocus ? page.accent : "#ffd5dbe8"

                    FormattedTextInput {
                        id: emailInput
                        objectName: "forgetPasswordEmailInput"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: clear.left
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 16
                        color: BaseColor.blactText
                        enabled: !page.sending
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        EnterKey.type: Qt.EnterKeyDone
                        formatEdit: (oldText, oldCaret, newText, newCaret) =>
                            page.controller.formatEmailEdit(oldText, oldCaret, newText, newCaret)
                        onEdited: (text) => page.controller.onEmailChanged(text)
                        onAccepted: if (!page.sending) page.controller.resend()
                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: emailInput.text === "" && emailInput.preeditText === ""
                            text: qsTrId("auth_inputEmailAddressHint")
                            elide: Text.ElideRight
                            color: "#ffb0b3ba"
                            font: emailInput.font
                        }
                    }
                    InputClearSuffix {
                        id: clear
                        objectName: "forgetPasswordClear"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        field: emailInput
                        enabled: !page.sending
                        onChanged: (text) => page.controller.onEmailChanged(text)
                    }
                }
                Text {
                    objectName: "forgetPasswordEmailError"
                    visible: page.controller ? page.controller.hasEmailError : false
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: page.controller ? page.controller.emailError : ""
                    color: page.errorColour
                    font.pixelSize: 12
                }
                Item { width: 1; height: 38 }
                LoadingButtonWidget {
                    buttonKey: "forget_password_send_button"
                    width: parent.width
                    text: qsTrId("auth_sendResetLink")
                    isLoading: page.sending
                    pressAction: () => page.controller.resend()
                }
            }

            Column {
                objectName: "forgetPasswordSent"
                visible: page.sent
                width: column.width

                Text {
                    objectName: "forgetPasswordSentText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    color: BaseColor.greyText
                    font.pixelSize: 15
                    function escaped(value) {
                        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                                    .replace(/"/g, "&quot;").replace(/\n/g, "<br>")
                    }
                    text: escaped(qsTrId("auth_sentEmailPrefix")).replace(/ $/, "&nbsp;")
                          + "<font color=\"" + BaseColor.blactText + "\">"
                          + escaped(page.controller ? page.controller.emailInput : "") + "</font>"
                          + escaped(qsTrId("auth_sentEmailSuffix"))
                }
                Item { width: 1; height: 40 }
                Rectangle { width: parent.width; height: 1; color: BaseColor.divider }
                Item { width: 1; height: 40 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    Text {
                        text: qsTrId("auth_haventReceivedEmail")
                        color: BaseColor.greyText
                        font.pixelSize: 14
                    }
                    OxPressable {
                        objectName: "forgetPasswordResend"
                        width: resendText.implicitWidth
                        height: resendText.implicitHeight
                        opacity: page.sending ? 0.45 : 1
                        tapAction: page.sending ? null : () => page.controller.resend()
                        Text {
                            id: resendText
                            text: qsTrId("auth_resendAgain")
                            color: page.accent
                            font.pixelSize: 14
                            font.underline: true
                        }
                    }
                }
            }
        }
    }
}
