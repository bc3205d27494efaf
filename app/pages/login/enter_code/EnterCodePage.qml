// The code page: "Enter Lumvale Code" with its tip, four 50 × 50 code cells spread over
// the width (the border turns to the kit's success colour while focused), "Scan QR
// Code" 8 below at the right, and "Next" at the bottom.
import QtQuick
import OxUiKit
import Lumvale

EntryStepPage {
    id: page
    objectName: "enterCodePage"

    property QtObject controller

    title: qsTrId("auth_enterTolvarCode")
    tip: qsTrId("auth_enterTolvarCodeTip")
    buttonText: qsTrId("base_next")
    buttonName: "enterCodeNext"
    buttonAction: () => page.controller.onNext()

    Connections {
        target: page.controller
        function onFocusRequested(cell) { cells.itemAt(cell).input.forceActiveFocus() }
    }

    Item {
        width: parent.width
        height: scan.y + scan.height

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

        OxPressable {
            id: scan
            objectName: "enterCodeScan"
            anchors.right: parent.right
            y: cellRow.height + 8
            width: scanText.implicitWidth
            height: scanText.implicitHeight
            tapAction: () => page.controller.openScanner()
            Text {
                id: scanText
                objectName: "enterCodeScanText"
                text: qsTrId("scan_scanQrCode")
                color: UIColor.primary
                font.pixelSize: 14
            }
        }
    }
}
