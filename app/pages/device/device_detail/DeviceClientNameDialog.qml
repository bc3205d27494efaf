// The client-name dialog: a white card 311 by 218 with 24 rounded corners and 24 of
// padding, its title centred, 12 below it the name field (263 by 48), and the cancel and
// confirm buttons at the bottom. It closes with the name as typed, or with nothing.
import QtQuick
import Lumvale

Rectangle {
    id: dialog
    objectName: "device-client-name-dialog"

    property QtObject controller

    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    width: 311
    height: 218
    radius: 24
    color: "white"

    MouseArea { anchors.fill: parent }

    Text {
        objectName: "device-client-name-title"
        x: 24
        y: 24
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        text: dialog.controller ? dialog.controller.title : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: BaseColor.blactText
        font.pixelSize: 18
        font.weight: Font.Bold
    }

    DeviceNameField {
        objectName: "device-client-name-input"
        x: 24
        y: 24 + 26 + 12
        width: 263
        dialogState: dialog.controller
    }

    DeviceDialogButtons {
        x: 24
        y: parent.height - 24 - height
        width: parent.width - 48
        cancelKey: "device-client-name-cancel"
        confirmKey: "device-client-name-confirm"
        onCancelled: dialog.controller.cancel()
        onConfirmed: dialog.controller.confirm()
    }
}
