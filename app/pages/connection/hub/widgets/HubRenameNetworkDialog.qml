// The rename dialog: "Rename Network" over one name field (focused, its caret at the end,
// every edit filtered by its state: no Chinese, at most 16 characters) and the cancel and
// confirm buttons. A refused name turns the field's border to the error colour, focused or
// not; no error text is shown. Enter confirms.
import QtQuick
import Lumvale

OxInputDialog {
    id: dialog
    objectName: "renameNetworkDialog"

    property QtObject controller

    title: qsTrId("connection_renameNetworkTitle")
    onConfirm: controller.confirm()
    onCancel: controller.cancel()

    Rectangle {
        objectName: "renameField"
        width: parent ? parent.width : 0
        height: 44
        radius: 8
        color: "white"
        border.width: 1
        border.color: dialog.controller && dialog.controller.showError
            ? BaseColor.error : (input.activeFocus ? BaseColor.primary : BaseColor.divider)

        TextInput {
            id: input
            objectName: "renameInput"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            focus: true
            activeFocusOnTab: true
            selectByMouse: true
            color: BaseColor.blactText
            font.pixelSize: 16
            text: dialog.controller ? dialog.controller.initialName : ""
            Component.onCompleted: {
                cursorPosition = text.length
                forceActiveFocus()
            }
            onTextEdited: {
                const value = dialog.controller.edit(text, cursorPosition)
                if (value.text !== text) text = value.text
                cursorPosition = value.cursor
            }
            onAccepted: dialog.controller.confirm()
        }
    }
}
