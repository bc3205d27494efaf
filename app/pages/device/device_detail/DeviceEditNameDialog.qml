// The edit-name dialog of the device and of its clients, on the input dialog's frame:
// "Edit Name" over "Name your device" and the name field with its clear button. It
// closes with the name as typed, or with nothing; clearing the field clears the error.
import QtQuick
import Lumvale

OxInputDialog {
    id: dialog
    objectName: "device-edit-name-dialog"

    property QtObject controller

    title: qsTrId("device_editNameTitle")
    onConfirm: controller.confirm()
    onCancel: controller.cancel()

    Item {
        width: 260
        height: 100
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        Text {
            objectName: "device-edit-name-line"
            width: parent.width
            text: qsTrId("device_nameYourDevice")
            color: BaseColor.blactSubText
            font.pixelSize: 14
        }
        DeviceNameField {
            id: field
            objectName: "device-edit-name-input"
            y: 100 - 48 - 12
            width: parent.width
            radiusSize: 8
            dialogState: dialog.controller
            Binding { target: field.suffixItem; property: "visible"; value: field.inputItem.text !== "" }
        }
    }
}
