// The current-password check: the window header, the top bar, then in a column at most
// 520 wide the title, the label, the password field, the length rule's line (its space
// kept while hidden, so nothing below moves), Next and Back.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "resetPasswordPage"

    property QtObject controller
    readonly property bool loading: controller ? controller.isLoading : false

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "resetPasswordTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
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
            objectName: "resetPasswordColumn"
            width: Math.min(520, parent.width)
            x: (parent.width - width) / 2
            topPadding: 40
            bottomPadding: 40
            spacing: 8

            Text {
                objectName: "resetPasswordTitle"
                width: column.width
                wrapMode: Text.Wrap
                text: qsTrId("auth_resetPasswordTitle")
                color: BaseColor.blactText
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "resetPasswordLabel"
                text: qsTrId("auth_currentPassword")
                color: BaseColor.blactText
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            AccountPasswordField {
                id: field
                objectName: "resetPasswordField"
                hint: qsTrId("auth_enterPasswordHint")
                hasError: page.controller ? !page.controller.isPasswordValid && !field.focused : false
                shown: page.controller ? page.controller.isPasswordVisible : false
                formatEdit: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatPasswordEdit(oldText, oldCaret, newText, newCaret)
                onEdited: (text) => page.controller.onPasswordChanged(text)
                onCleared: page.controller.clearPassword()
                onEyeTapped: page.controller.togglePasswordVisibility()
                onFocusedChanged: if (page.controller) page.controller.onPasswordFocusChanged(field.focused)
                onAccepted: if (page.controller.canGoNext) page.controller.next()
            }
            Item {
                width: column.width
                height: ruleLine.implicitHeight
                Text {
                    id: ruleLine
                    objectName: "resetPasswordRuleLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    visible: page.controller ? page.controller.showRuleLine : false
                    text: qsTrId("auth_passwordRuleLength")
                    color: "#ffe04c7e"
                    font.pixelSize: 12
                }
            }
            Item { width: 1; height: 24 }
            LoadingButtonWidget {
                buttonKey: "resetPasswordNext"
                width: column.width
                text: qsTrId("base_next")
                isLoading: page.loading
                pressAction: page.controller && page.controller.canGoNext ? () => page.controller.next() : null
            }
            Item { width: 1; height: 8 }
            OxPressable {
                objectName: "resetPasswordBack"
                anchors.horizontalCenter: parent.horizontalCenter
                width: backText.implicitWidth + 32
                height: 40
                tapAction: () => AppNavigator.pop()
                Text {
                    id: backText
                    anchors.centerIn: parent
                    text: qsTrId("base_back")
                    color: "#ff5271ec"
                    font.pixelSize: 16
                }
            }
        }
    }
}
