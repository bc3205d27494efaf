// A one-line text field without borders, filled white: 17 px text in the kit's primary
// text colour, its hint in the hint colour, a 2 px accent cursor, an optional suffix at
// its end. Enter gives the focus up.
import QtQuick
import QtQuick.Templates as T
import OxUiKit

T.TextField {
    id: field

    property alias hint: field.placeholderText
    property bool obscure: false
    // A view (usually a UIButton) at the end of the field, in a box 36 high.
    property Item suffix: null

    implicitWidth: 200
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, suffix ? 36 : 0)
    leftPadding: 0
    rightPadding: suffix ? suffixBox.width : 0
    topPadding: 5
    bottomPadding: 5
    verticalAlignment: TextInput.AlignVCenter
    color: UITextStyles.rowItemTitle.color
    placeholderTextColor: UIColor.hint
    font.pixelSize: UITextStyles.rowItemTitle.size
    font.weight: UITextStyles.rowItemTitle.weight
    echoMode: obscure ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    inputMethodHints: Qt.ImhNoAutoUppercase
    selectByMouse: true
    enabled: true
    readOnly: false

    onAccepted: field.focus = false

    cursorDelegate: Rectangle {
        objectName: "cursor"
        width: 2
        color: UIColor.primary
        visible: field.activeFocus && field.selectionStart === field.selectionEnd
    }

    background: Rectangle { color: "white" }

    Text {
        objectName: "hint"
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        visible: field.length === 0 && field.preeditText === ""
        text: field.placeholderText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: field.placeholderTextColor
        font: field.font
    }

    Item {
        id: suffixBox
        objectName: "suffix"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: field.suffix ? Math.max(36, field.suffix.implicitWidth) : 0
        height: 36
    }

    function placeSuffix() {
        if (!suffix) return
        suffix.parent = suffixBox
        suffix.anchors.centerIn = suffixBox
    }
    onSuffixChanged: placeSuffix()
    Component.onCompleted: placeSuffix()
}
