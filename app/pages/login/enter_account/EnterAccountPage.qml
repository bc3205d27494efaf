// The account page: inside margins of 24 (60 at the top), the title, the tip, one account
// input row labelled "Lumvale Account", and "Confirm" at the bottom, whose tap does nothing.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "enterAccountPage"

    property QtObject controller

    color: UIColor.mainBg

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        y: 60
        spacing: 16

        Text {
            objectName: "enterAccountTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTrId("auth_enterTolvarAccount")
            color: UITextStyles.primaryText17.color
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            objectName: "enterAccountTip"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTrId("auth_enterTolvarAccountTip")
            color: UITextStyles.tip.color
            font.pixelSize: UITextStyles.tip.size
        }
        Text {
            text: qsTrId("auth_tolvarAccount")
            color: UITextStyles.rowItemDetail.color
            font.pixelSize: UITextStyles.rowItemDetail.size
        }
        UISingletInput {
            objectName: "enterAccountInput"
            width: parent.width
        }
    }

    UIPrimaryButton {
        objectName: "enterAccountConfirm"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        text: qsTrId("base_confirm")
        // The confirm action has no effect.
        pressAction: () => {}
    }
}
