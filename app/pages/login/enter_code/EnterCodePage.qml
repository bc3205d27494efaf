// The code page: inside margins of 24 (60 at the top), the title, the tip, four 50 × 50
// code cells spread over the width (the border turns to the kit's success colour while
// focused), "Scan QR Code" at the right, and "Next" at the bottom above 60 of space.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "enterCodePage"

    property QtObject controller

    color: UIColor.mainBg

    Connections {
        target: page.controller
        function onFocusRequested(cell) { cells.itemAt(cell).input.forceActiveFocus() }
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        y: 60
        spacing: 16

        Text {
            objectName: "enterCodeTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTrId("auth_enterTolvarCode")
            color: UITextStyles.primaryText17.color
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            objectName: "enterCodeTip"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTrId("auth_enterTolvarCodeTip")
            color: UITextStyles.tip.color
            font.pixelSize: UITextStyles.tip.size
        }
        Item {
            id: cellRow
            width: parent.width
            height: 50
            readonly property real gap: (width - 4 * 50) / 3
            Repeater {
                id: cells
                model: 4
                Rectangle {
                    id: cell
                    required property int index
                    property alias input: field
                    objectName: "enterCodeCell" + index
                    x: index * (50 + cellRow.gap)
                    width: 50
                    height: 50
                    radius: 6
                    color: "white"
                    border.width: 1
                    border.color: field.activeFocus ? UIColor.successFont : UIColor.boder
                    FormattedTextInput {
                        id: field
                        objectName: "enterCodeCellInput" + cell.index
                        anchors.fill: parent
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: 20
                        inputMethodHints: Qt.ImhDigitsOnly
                        formatEdit: (oldText, oldCaret, newText, newCaret) =>
                            page.controller.formatCellEdit(oldText, oldCaret, newText, newCaret)
                        onEdited: (text) => page.controller.onCodeChanged(cell.index, text)
                    }
                }
            }
        }
    }

    OxPressable {
        objectName: "enterCodeScan"
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: column.y + column.height + 8
        width: scanText.implicitWidth
        height: scanText.implicitHeight
        tapAction: () => page.controller.openScanner()
        Text {
            id: scanText
            text: qsTrId("scan_scanQrCode")
            color: UIColor.primary
            font.pixelSize: 14
        }
    }

    UIPrimaryButton {
        objectName: "enterCodeNext"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        text: qsTrId("base_next")
        pressAction: () => page.controller.onNext()
    }
}
