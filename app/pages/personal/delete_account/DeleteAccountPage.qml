// The account deletion: the window header and the top bar titled "Delete Account", then a
// column at most 520 wide. The notice view (scrolling when the window is too low): the
// icon and heading, the introduction and the warning box with its three numbered items;
// pinned below it, the acknowledgement row with its 16 × 16 tick box and "Confirm". The sent
// view: the two texts with the address and the minutes in bold (styled text the
// controller builds, every piece escaped) and "OK" at the bottom.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "deleteAccountPage"

    property QtObject controller
    readonly property bool sent: controller ? controller.isEmailSent : false
    readonly property real columnWidth: Math.min(520, width) - 32
    // The warning colour at 45 %, for the disabled button.
    readonly property color warningPale: Qt.rgba(BaseColor.warning.r, BaseColor.warning.g, BaseColor.warning.b, 0.45)

    color: BaseColor.pageBackground

    function escaped(value) {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    component Reminder: Text {
        property string number
        property string titleKey
        property string contentKey
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        color: BaseColor.blactText
        font.pixelSize: 14
        lineHeight: 1.3
        text: "<font color=\"" + BaseColor.warning + "\">" + number + "</font> <b>" + page.escaped(qsTrId(titleKey))
              + "</b>: " + page.escaped(qsTrId(contentKey))
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "deleteAccountHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "deleteAccountTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        title: qsTrId("deleteAccount_title")
    }

    Flickable {
        objectName: "deleteAccountNotice"
        visible: !page.sent
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: agree.top
        anchors.bottomMargin: 16
        contentWidth: width
        contentHeight: notice.implicitHeight
        // Scrolls only when the notice is taller than the room.
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: notice
            width: page.columnWidth
            x: (parent.width - width) / 2
            topPadding: 16
            spacing: 16

            Image {
                objectName: "deleteAccountIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                sourceSize: Qt.size(112, 112)
                source: "qrc:/asset/png/icons/delete_account.png"
            }
            Text {
                objectName: "deleteAccountHeading"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("deleteAccount_importantNotice")
                color: BaseColor.blactText
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                objectName: "deleteAccountIntro"
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTrId("deleteAccount_intro")
                color: BaseColor.blactText
                font.pixelSize: 14
            }
            Rectangle {
                objectName: "deleteAccountWarningBox"
                width: parent.width
                height: reminders.implicitHeight + 32
                radius: 12
                color: BaseColor.warningTint
                border.width: 1
                border.color: Qt.rgba(BaseColor.warning.r, BaseColor.warning.g, BaseColor.warning.b, 0.3)
                Column {
                    id: reminders
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Reminder { objectName: "deleteAccountReminder1"; number: "1."; titleKey: "deleteAccount_reminderTitle1"; contentKey: "deleteAccount_reminderContent1" }
                    Reminder { objectName: "deleteAccountReminder2"; number: "2."; titleKey: "deleteAccount_reminderTitle2"; contentKey: "deleteAccount_reminderContent2" }
                    Reminder { objectName: "deleteAccountReminder3"; number: "3."; titleKey: "deleteAccount_reminderTitle3"; contentKey: "deleteAccount_reminderContent3" }
                }
            }
        }
    }

    OxPressable {
        id: agree
        objectName: "deleteAccountAgree"
        visible: !page.sent
        anchors.bottom: confirmButton.top
        anchors.bottomMargin: 16
        x: (page.width - width) / 2
        width: page.columnWidth
        height: agreeRow.implicitHeight
        keyboardStop: true
        focusRadius: 3
        tapAction: () => page.controller.toggleAgreed()
        Row {
            id: agreeRow
            width: parent.width
            spacing: 8
            Rectangle {
                objectName: "deleteAccountTick"
                readonly property bool ticked: page.controller ? page.controller.isAgreed : false
                y: 2
                width: 16
                height: 16
                radius: 3
                color: ticked ? BaseColor.warning : "white"
                border.width: ticked ? 0 : 1
                border.color: "#ffd5dbe8"
                Text {
                    objectName: "deleteAccountTickMark"
                    anchors.centerIn: parent
                    visible: parent.ticked
                    text: "\u2713"
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "deleteAccountAgreeText"
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: qsTrId("deleteAccount_irreversible")
                color: BaseColor.blactText
                font.pixelSize: 14
            }
        }
    }

    LoadingButtonWidget {
        id: confirmButton
        visible: !page.sent
        buttonKey: "delete_account_confirm_button"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        x: (page.width - width) / 2
        width: page.columnWidth
        text: qsTrId("base_confirm")
        backgroundColor: BaseColor.warning
        disabledBackgroundColor: page.warningPale
        isLoading: page.controller ? page.controller.isSending : false
        pressAction: page.controller && page.controller.canSubmit ? () => page.controller.confirmTapped() : null
    }

    Column {
        objectName: "deleteAccountSent"
        visible: page.sent
        anchors.top: navigation.bottom
        anchors.topMargin: 24
        width: page.columnWidth
        x: (page.width - width) / 2
        spacing: 16

        Text {
            objectName: "deleteAccountSentTip"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: page.controller ? page.controller.sentTipText : ""
            color: BaseColor.blactText
            font.pixelSize: 15
        }
        Text {
            objectName: "deleteAccountSentDesc"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: page.controller ? page.controller.sentDescText : ""
            color: BaseColor.greyText
            font.pixelSize: 14
        }
    }

    LoadingButtonWidget {
        visible: page.sent
        buttonKey: "delete_account_ok_button"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        x: (page.width - width) / 2
        width: page.columnWidth
        text: qsTrId("base_ok")
        backgroundColor: BaseColor.warning
        pressAction: () => page.controller.onOkPressed()
    }
}
