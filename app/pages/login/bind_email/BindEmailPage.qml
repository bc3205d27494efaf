// Binding a Google or Apple sign-in: the window header, the top bar, then in a column at
// most 520 wide the title, the three-part request with the account's address in bold
// (the address is outside text and is escaped), the password field with its error, and
// "Bind Account".
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "bindEmailPage"

    property QtObject controller
    readonly property bool binding: controller ? controller.isBinding : false
    readonly property string errorKey: controller ? controller.passwordErrorText : ""

    function escaped(value) {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                    .replace(/"/g, "&quot;").replace(/\n/g, "<br>")
    }

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "bindEmailTopBar"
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
            objectName: "bindEmailColumn"
            width: Math.min(520, parent.width)
            x: (parent.width - width) / 2
            topPadding: 40
            bottomPadding: 40
            spacing: 8

            Text {
                objectName: "bindEmailTitle"
                width: column.width
                wrapMode: Text.Wrap
                text: qsTrId("auth_identityVerificationTitle")
                color: BaseColor.blactText
                font.pixelSize: 32
                font.weight: Font.Bold
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "bindEmailPrompt"
                width: column.width
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                color: BaseColor.greyText
                font.pixelSize: 15
                text: page.escaped(qsTrId("auth_bindAccountPasswordPrefix"))
                      + "<b>" + page.escaped(qsTrId("auth_bindAccountOstraneAccount")
                                             .replace("@email@", page.controller ? page.controller.email : ""))
                      + "</b>" + page.escaped(qsTrId("auth_bindAccountPasswordSuffix"))
            }
            Item { width: 1; height: 24 }
            Text {
                text: qsTrId("auth_password")
                color: BaseColor.blactText
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            AccountPasswordField {
                id: field
                objectName: "bindEmailPassword"
                hint: qsTrId("auth_enterLoginPasswordHint")
                hasError: page.errorKey !== ""
                shown: page.controller ? page.controller.showPassword : false
                formatEdit: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatPasswordEdit(oldText, oldCaret, newText, newCaret)
                onEdited: (text) => page.controller.onPasswordChanged(text)
                onCleared: page.controller.onPasswordChanged("")
                onEyeTapped: page.controller.toggleShowPassword()
                onFocusedChanged: if (page.controller) page.controller.onPasswordFocusChanged(field.focused)
                onAccepted: if (!page.binding) page.controller.bind()
            }
            Text {
                objectName: "bindEmailPasswordError"
                visible: page.errorKey !== ""
                width: column.width
                wrapMode: Text.Wrap
                text: page.errorKey !== "" ? qsTrId(page.errorKey) : ""
                color: "#ffe04c7e"
                font.pixelSize: 12
            }
            Item { width: 1; height: 24 }
            LoadingButtonWidget {
                buttonKey: "bindEmailBind"
                width: column.width
                text: qsTrId("auth_bindAccount")
                isLoading: page.binding
                pressAction: () => page.controller.bind()
            }
        }
    }
}
