// A one-line input in a list row: an optional label (`title`) before the field, and
// while the field has the focus a button that clears it. Its text always shows in clear.
import QtQuick
import OxUiKit

Item {
    id: single

    property alias text: input.text
    property alias placeholder: input.hint
    property alias title: row.title
    readonly property alias input: input

    width: parent ? parent.width : 0
    implicitHeight: 44

    UIRowItem {
        id: row
        width: parent.width
        Item {
            anchors.fill: parent
            UIInput {
                id: input
                objectName: "input"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                suffix: clearButton
            }
        }
    }

    UIIconButton {
        id: clearButton
        objectName: "clear"
        visible: input.activeFocus
        pressAction: () => input.clear()
        contentItem: OxFontIcon {
            codePoint: 0xE6E3
            family: "UIKitFontIcon"
            size: 18
            color: UIColor.hint
        }
    }
}
