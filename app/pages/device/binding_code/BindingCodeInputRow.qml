// The eight one-letter cells of the binding code, four, a short dash, four, each 48
// high. A cell takes letters only (shown in capitals); while input is locked it is
// read-only, dimmed and ignores taps, and while a paste runs it is read-only. After a
// refused code every cell shows the error look. Changes go to the coordinator, keys and
// taps to the adapter, and so does the keyboard's entry into the row. The row is one stop
// of the page's Tab chain, none while locked.
import QtQuick
import Lumvale

CodeInputRow {
    id: row

    property QtObject adapter
    readonly property QtObject coordinator: adapter ? adapter.coordinator : null
    property bool locked: false
    property bool failed: false

    separatorKey: "binding-code-separator"
    markKey: "binding-code-mark"
    keyboardStop: !row.locked
    refused: row.adapter ? row.adapter.refused : false
    height: 48

    onKeyboardEntered: cell => { if (row.adapter) row.adapter.handleKeyboardEntered(cell) }
    // Not a cell: the row's default list holds its cells.
    resources: Connections {
        target: row.coordinator
        function onFocusedIndexChanged() {
            if (row.coordinator.focusedIndex >= 0) row.handTo(row.coordinator.focusedIndex)
            else row.unfocusCells()
        }
    }

    component Cell: Rectangle {
        id: cell
        required property int index
        readonly property alias input: field
        objectName: "binding-code-cell-" + index
        implicitHeight: 48
        radius: 8
        color: row.locked ? BaseColor.lightGrey : row.failed ? BaseColor.errorTint : "#ffffffff"
        border.width: 1
        border.color: row.failed ? BaseColor.error : BaseColor.lineGrey

        TextInput {
            id: field
            objectName: "binding-code-input-" + cell.index
            anchors.fill: parent
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 20
            font.weight: Font.DemiBold
            font.capitalization: Font.AllUppercase
            color: BaseColor.blactText
            readOnly: row.locked || (row.coordinator ? row.coordinator.pasting : false)
            cursorVisible: activeFocus && !row.locked
            selectByMouse: false
            activeFocusOnPress: false
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhLatinOnly
            onTextEdited: {
                // Letters only; anything else never reaches the cell.
                const letters = text.replace(/[^A-Za-z]/g, "")
                const held = row.coordinator ? row.coordinator.cells[cell.index] : ""
                if (row.coordinator && letters !== held) row.coordinator.cellEdited(cell.index, letters)
                field.text = row.coordinator ? row.coordinator.cells[cell.index] : letters
            }
            Keys.onPressed: (event) => {
                if (row.locked) { event.accepted = true; return }
                if (row.adapter && row.adapter.handleInputKeyEvent(cell.index, event.key, event.modifiers))
                    event.accepted = true
            }
            Connections {
                target: row.coordinator
                function onCellsChanged() {
                    const wanted = row.coordinator.cells[cell.index]
                    if (field.text !== wanted) field.text = wanted
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !row.locked
            cursorShape: Qt.IBeamCursor
            onClicked: if (row.adapter) row.adapter.handleInputBoxTap(cell.index)
        }
    }

    Cell { index: 0 }
    Cell { index: 1 }
    Cell { index: 2 }
    Cell { index: 3 }
    Cell { index: 4 }
    Cell { index: 5 }
    Cell { index: 6 }
    Cell { index: 7 }
}
