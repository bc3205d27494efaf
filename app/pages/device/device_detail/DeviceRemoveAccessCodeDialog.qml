// The confirmation before an access code is deleted: a white dialog 311 wide with 24
// rounded corners and 24 of padding, the title, 16, the warning, 24, and the cancel and
// warning-coloured confirm buttons. The content scrolls when it does not fit.
import QtQuick
import Lumvale

Rectangle {
    id: dialog
    objectName: "device-remove-access-code-dialog"

    property QtObject controller

    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    width: 311
    height: Math.min(column.implicitHeight + 48, (parent ? parent.height : 0) - 40)
    radius: 24
    color: "white"

    MouseArea { anchors.fill: parent }

    Flickable {
        x: 24
        y: 24
        width: parent.width - 48
        height: parent.height - 48
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width

            Text {
                objectName: "device-remove-access-code-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("device_removeAccessCodeTitle")
                color: BaseColor.blactText
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "device-remove-access-code-text"
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTrId("device_removeAccessCodeConfirm")
                color: BaseColor.blactText
                font.pixelSize: 14
            }
            Item { width: 1; height: 24 }
            DeviceDialogButtons {
                width: parent.width
                cancelKey: "device-remove-access-code-cancel"
                confirmKey: "device-remove-access-code-confirm"
                confirmColor: "#ffe04c7e"
                onCancelled: dialog.controller.cancel()
                onConfirmed: dialog.controller.confirm()
            }
        }
    }
}
