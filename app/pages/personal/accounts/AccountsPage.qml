// The account page: the window header and the top bar, then, in a column at most 520
// wide, the title and two cards of 56-high rows (user name; e-mail and password), each
// row tappable as a whole with its value cut on one line. Below, pinned to the bottom,
// "Logout" and the "Delete Account" link (grey while the account has no password, where
// it tells how to set one). Rows and links are Tab stops in reading order, but for a row
// that leads nowhere. The cards scroll only when they are taller than the room left for
// them. The values come from the account and are drawn as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "accountsPage"

    property QtObject controller
    readonly property real columnWidth: Math.min(520, width)
    readonly property real cardRadius: 14

    color: BaseColor.pageBackground

    // One row of a card: label, value and the forward arrow.
    component AccountRow: OxPressable {
        id: row
        property string label
        property string value
        width: parent ? parent.width : 0
        height: 56
        keyboardStop: true
        focusRadius: page.cardRadius

        Item {
            width: row.width
            height: row.height
            Text {
                id: label
                objectName: "accountRowLabel"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                textFormat: Text.PlainText
                color: BaseColor.blactText
                font.pixelSize: 16
            }
            Text {
                objectName: "accountRowValue"
                visible: row.value !== ""
                anchors.left: label.right
                anchors.leftMargin: 16
                anchors.right: arrow.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                color: BaseColor.greyText
                font.pixelSize: 14
            }
            Image {
                id: arrow
                objectName: "accountRowArrow"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
                cache: false
                source: "qrc:/asset/png/icons/row_right.png"
            }
        }
    }

    component CardTitle: Text {
        x: 16
        width: page.columnWidth - 32
        textFormat: Text.PlainText
        color: BaseColor.greyText
        font.pixelSize: 14
    }

    // Scrolls its content only when the measured content is taller than the room by more
    // than half a pixel; a change under half a pixel is not taken.
    component FitOrScroll: Flickable {
        id: fit
        property Item content: null
        property real measuredHeight: 0
        readonly property real renderedHeight: content ? content.height : 0
        onRenderedHeightChanged: if (Math.abs(renderedHeight - measuredHeight) >= 0.5) measuredHeight = renderedHeight
        contentWidth: width
        contentHeight: measuredHeight
        interactive: measuredHeight - height > 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "accountsHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "accountsTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    FitOrScroll {
        id: profile
        objectName: "accountsFitOrScroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomActions.top
        content: column

        Column {
            id: column
            objectName: "accountsColumn"
            width: page.columnWidth
            x: (profile.width - width) / 2
            bottomPadding: 16
            spacing: 8

            Text {
                objectName: "accountsTitle"
                x: 16
                width: parent.width - 32
                text: qsTrId("accounts_title")
                color: BaseColor.blactText
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Item { width: 1; height: 8 }
            CardTitle { objectName: "accountsPersonalInfo"; text: qsTrId("accounts_personalInfo") }
            Rectangle {
                objectName: "accountsPersonalCard"
                x: 16
                width: parent.width - 32
                height: nameRow.height
                radius: page.cardRadius
                color: "white"
                AccountRow {
                    id: nameRow
                    objectName: "accountsNameRow"
                    label: qsTrId("accounts_nickname")
                    value: page.controller ? page.controller.userName : ""
                    tapAction: () => page.controller.editName()
                }
            }
            Item { width: 1; height: 8 }
            CardTitle { objectName: "accountsAccountInfo"; text: qsTrId("accounts_accountInfo") }
            Rectangle {
                objectName: "accountsAccountCard"
                x: 16
                width: parent.width - 32
                height: accountRows.height
                radius: page.cardRadius
                color: "white"
                Column {
                    id: accountRows
                    width: parent.width
                    AccountRow {
                        objectName: "accountsEmailRow"
                        label: qsTrId("accounts_email")
                        value: page.controller ? page.controller.email : ""
                        tapAction: () => page.controller.editEmail()
                    }
                    Rectangle {
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: BaseColor.divider
                    }
                    AccountRow {
                        objectName: "accountsPasswordRow"
                        label: qsTrId("auth_password")
                        value: page.controller ? page.controller.passwordValue : ""
                        // With nobody held the row leads nowhere, so the keyboard passes it by.
                        keyboardStop: page.controller ? page.controller.hasUser : false
                        tapAction: () => page.controller.editPassword()
                    }
                }
            }
        }
    }

    Column {
        id: bottomActions
        objectName: "accountsBottomActions"
        anchors.bottom: parent.bottom
        width: page.columnWidth - 32
        x: (page.width - width) / 2
        topPadding: 12
        bottomPadding: 24
        spacing: 16

        LoadingButtonWidget {
            buttonKey: "accounts_logout_button"
            width: parent.width
            height: 48
            text: qsTrId("base_logout")
            backgroundColor: "white"
            textColor: BaseColor.error
            pressAction: () => page.controller.confirmLogout()
        }
        OxPressable {
            objectName: "accountsDeleteLink"
            anchors.horizontalCenter: parent.horizontalCenter
            width: deleteText.implicitWidth
            height: deleteText.implicitHeight
            keyboardStop: true
            focusRadius: 4
            focusOutset: textFocusOutset
            tapAction: () => page.controller.tapDeleteAccount()
            Text {
                id: deleteText
                objectName: "accountsDeleteText"
                text: qsTrId("accounts_deleteAccount")
                color: page.controller && !page.controller.canDeleteAccount ? BaseColor.silver
                                                                             : BaseColor.blactSubText
                font.pixelSize: 14
            }
        }
    }
}
