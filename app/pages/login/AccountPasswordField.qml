// A password input of the account screens: the 48-high box whose border is the error
// colour while `hasError`, accent blue while focused, light otherwise; obscured unless
// `shown`; at its end the clear button and the eye. It reports edits (the clear button's
// as the empty text through `cleared`), Enter, the eye and its focus. Its Enter key is
// "done" unless the page makes it "next" (`enterKeyType`).
import QtQuick
import Lumvale

Rectangle {
    id: box

    property string hint
    property bool hasError: false
    property bool shown: false
    property bool busy: false
    // (oldText, oldCaret, newText, newCaret) => {text, caret}
    property var formatEdit: null
    property int enterKeyType: Qt.EnterKeyDone
    property alias input: input
    readonly property bool focused: input.activeFocus
    signal edited(string text)
    signal cleared()
    signal accepted()
    signal eyeTapped()

    width: parent ? parent.width : 0
    height: 48
    radius: 12
    color: "white"
    border.width: 1
    border.color: box.hasError ? "#ffe04c7e" : input.activeFocus ? "#ff5271ec" : "#ffdcdfe6"

    FormattedTextInput {
        id: input
        objectName: box.objectName + "Input"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: suffix.left
        anchors.verticalCenter: parent.verticalCenter
        color: BaseColor.blactText
        font.pixelSize: 16
        enabled: !box.busy
        formatEdit: box.formatEdit
        echoMode: box.shown ? TextInput.Normal : TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        EnterKey.type: box.enterKeyType
        onEdited: (text) => box.edited(text)
        onAccepted: box.accepted()
        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text === "" && input.preeditText === ""
            text: box.hint
            elide: Text.ElideRight
            color: "#ffb0b3ba"
            font: input.font
        }
    }
    InputClearSuffix {
        id: suffix
        objectName: box.objectName + "Suffix"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        field: input
        enabled: !box.busy
        onChanged: box.cleared()
        PasswordEye {
            objectName: box.objectName + "Eye"
            revealed: box.shown
            tapAction: () => box.eyeTapped()
        }
    }
}
