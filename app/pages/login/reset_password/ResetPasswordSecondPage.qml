// The new password, twice: the window header, the top bar, then in a column at most 520
// wide the title and label of the mode, the new-password field with the three live rule
// lines while it has the focus, the confirmation field with its mismatch line, and
// Confirm.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "resetPasswordSecondPage"

    property QtObject controller
    readonly property bool loading: controller ? controller.isLoading : false
    readonly property var ruleStates: controller ? controller.ruleStates : ["empty", "empty", "empty"]

    function ruleColour(state) {
        return state === "met" ? "#ff5271ec" : state === "unmet" ? "#ffe04c7e" : UIColor.secondaryText
    }

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "resetPasswordSecondTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    component Label: Text {
        color: BaseColor.blactText
        font.pixelSize: 14
        font.weight: Font.Medium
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
            objectName: "resetPasswordSecondColumn"
            width: Math.min(520, parent.width)
            x: (parent.width - width) / 2
            topPadding: 40
            bottomPadding: 40
            spacing: 8

            Text {
                objectName: "resetPasswordSecondTitle"
                width: column.width
                wrapMode: Text.Wrap
                text: page.controller ? qsTrId(page.controller.titleKey) : ""
                color: BaseColor.blactText
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            Item { width: 1; height: 16 }
            Label {
                objectName: "resetPasswordSecondLabel"
                text: page.controller ? qsTrId(page.controller.passwordLabelKey) : ""
            }
            AccountPasswordField {
                id: password
                objectName: "newPasswordField"
                hint: qsTrId("auth_enterPasswordHint")
                hasError: page.controller ? page.controller.passwordBorderError : false
                shown: page.controller ? page.controller.isPasswordVisible : false
                enterKeyType: Qt.EnterKeyNext
                formatEdit: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatPasswordEdit(oldText, oldCaret, newText, newCaret)
                onEdited: (text) => page.controller.onPasswordChanged(text)
                onCleared: page.controller.onPasswordChanged("")
                onEyeTapped: page.controller.togglePasswordVisibility()
                onFocusedChanged: if (page.controller) page.controller.onPasswordFocusChanged(password.focused)
            }
            Column {
                objectName: "passwordRuleList"
                visible: page.controller ? page.controller.isPasswordFocused : false
                width: column.width
                spacing: 4
                Repeater {
                    model: ["auth_passwordRuleLength", "auth_passwordRuleAllowedChars", "auth_passwordRuleTwoCategories"]
                    Text {
                        required property string modelData
                        required property int index
                        objectName: "passwordRule" + index
                        width: column.width
                        wrapMode: Text.Wrap
                        text: qsTrId(modelData)
                        color: page.ruleColour(page.ruleStates[index])
                        font.pixelSize: 12
                    }
                }
            }
            Item { width: 1; height: 12 }
            Label { text: qsTrId("auth_reEnterPassword") }
            AccountPasswordField {
                id: rePassword
                objectName: "rePasswordField"
                hint: qsTrId("auth_reEnterPasswordHint")
                hasError: page.controller ? page.controller.rePasswordBorderError : false
                shown: page.controller ? page.controller.isRePasswordVisible : false
                formatEdit: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatPasswordEdit(oldText, oldCaret, newText, newCaret)
                onEdited: (text) => page.controller.onRePasswordChanged(text)
                onCleared: page.controller.onRePasswordChanged("")
                onEyeTapped: page.controller.toggleRePasswordVisibility()
                onFocusedChanged: if (page.controller) page.controller.onRePasswordFocusChanged(rePassword.focused)
                onAccepted: if (page.controller.canSubmit) page.controller.confirm()
            }
            Text {
                objectName: "passwordMismatchLine"
                visible: page.controller ? page.controller.showMismatchLine : false
                width: column.width
                wrapMode: Text.Wrap
                text: qsTrId("auth_passwordsDoNotMatch")
                color: "#ffe04c7e"
                font.pixelSize: 12
            }
            Item { width: 1; height: 24 }
            LoadingButtonWidget {
                buttonKey: "resetPasswordConfirm"
                width: column.width
                text: qsTrId("base_confirm")
                isLoading: page.loading
                pressAction: page.controller && page.controller.canSubmit ? () => page.controller.confirm() : null
            }
        }
    }
}
