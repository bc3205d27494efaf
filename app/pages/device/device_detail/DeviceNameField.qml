// The name field of the detail page's name dialogs: focused with the caret at the end,
// every edit passed through the dialog's state (no Chinese, at most 16 characters), the
// hint "max 16 characters" while empty, Enter confirms. A refused blank name turns the
// border to the warning colour until a non-blank character is typed or the field is cleared.
import QtQuick
import Lumvale

Rectangle {
    id: field

    property QtObject dialogState
    property real radiusSize: 12
    property alias inputItem: input
    property alias suffixItem: clear

    height: 48
    radius: radiusSize
    color: "white"
    border.width: 1
    border.color: dialogState && dialogState.showError ? "#ffe04c7e" : (input.activeFocus ? "#ff5271ec" : "#fff1f3fe")

    // Shows the state's answer, {text, cursor}.
    function _show(value) {
        if (value.text !== input.text) input.text = value.text
        input.cursorPosition = value.cursor
    }

    function _apply(text, cursor) {
        _show(field.dialogState.edit(text, cursor))
    }

    TextInput {
        id: input
        objectName: field.objectName + "-text"
        anchors.left: parent.left
        anchors.right: clear.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        focus: true
        activeFocusOnTab: true
        selectByMouse: true
        color: BaseColor.blactText
        font.pixelSize: 16
        text: field.dialogState ? field.dialogState.initialName : ""
        Component.onCompleted: {
            cursorPosition = text.length
            forceActiveFocus()
        }
        onTextEdited: field._apply(text, cursorPosition)
        onAccepted: field.dialogState.confirm()

        Text {
            objectName: field.objectName + "-hint"
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text === ""
            text: qsTrId("device_nameMaxHint").replace("@max@", field.dialogState ? field.dialogState.maxLength : 16)
            color: BaseColor.blactSubText65
            font.pixelSize: 16
        }
    }

    InputClearSuffix {
        id: clear
        visible: false
        width: visible ? implicitWidth : 0
        anchors.right: parent.right
        anchors.rightMargin: visible ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        field: input
        onChanged: (text) => field._show(field.dialogState.clear())
    }
}
