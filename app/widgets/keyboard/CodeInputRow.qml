// A row of one-character code cells and the one rule the keyboard follows in it.
//
// Layout: the cells take equal widths (at most `maxCellWidth`) spread over the row, 4
// apart at the most width; with `halves` a 7 × 1 dash (4 of space each side) stands
// between the two halves and carries `separatorKey` as its object name. Each cell exposes
// its text field as `input`.
//
// The keyboard: the row is one stop of the Tab chain (`keyboardStop`): the cell it enters
// the row at, the first empty one or the last one of a full code, is the stop while no
// cell has the keyboard, and from a cell Tab and Shift+Tab leave the row. It also enters
// there when it comes back to the row (a sheet it dropped it for has closed), when the
// code is `refused` (it stays to be edited; what `refused` is bound to tells only of its
// flips, as the entry changes its owner's state) and when a control of the page that had
// the keyboard hands it on (`enterFrom`). The cell that has the keyboard stays the stop
// while it has it. The row says which cell by `keyboardEntered`, and its owner gives that
// cell the keyboard through its own logic, by `handTo`. A letter typed always goes into
// the first empty cell (CodeRowKeys), so the code reads in the order typed.
// The cell that has the keyboard carries the row's mark (`markKey`) over its own frame,
// whatever the row's state draws there (a refused code's red included).
// Every hand-over goes through the row's KeyboardGuard: a cell never takes the keyboard
// from what covers the page, and takes it once the cover has closed, also when the
// keyboard comes back to another cell of the row (the row is one stop).
// The row keeps the keyboard when it loses it to the page around it (a tap beside the
// cells) or when its owner takes it from the cells (`dropKeyboard`, `unfocusCells`): keys
// then reach no cell. Thread rule: the GUI thread. Not promised: what a cell does with its letter, and
// which cell a tap focuses, are the owner's.
import QtQuick
import Lumvale

Item {
    id: row

    default property list<Item> cells
    property string separatorKey
    property string markKey
    property bool keyboardStop: false
    property bool refused: false
    property real maxCellWidth: Infinity
    property bool halves: true
    // The cell whose field has the keyboard; -1 for none.
    readonly property int keyboardCell: {
        const now = Window.activeFocusItem
        for (let i = 0; i < cells.length; ++i) if (now && cells[i].input === now) return i
        return -1
    }

    // `cell` is to take the keyboard: its owner hands it over (`handTo`) as its logic says.
    signal keyboardEntered(int cell)

    // Cell `index` takes the keyboard, its caret at the end; under a cover, once it has closed.
    function handTo(index) {
        if (index < 0 || index >= cells.length) return
        const input = cells[index].input
        input.cursorPosition = input.text.length
        guard.handTo(input, row)
    }
    function enter() {
        if (keys.entryCell >= 0) row.keyboardEntered(keys.entryCell)
    }
    // The keyboard goes on into the row from `control`, if that has the page's keyboard,
    // also while a cover or another window has it for a while: the entry then waits for
    // it to come back, as every hand-over does.
    function enterFrom(control) {
        if (guard.keyboardOn(control)) row.enter()
    }
    onRefusedChanged: if (refused) row.enter()

    // The owner takes the keyboard into the row, for no cell (before a sheet opens over the
    // page, say): keys reach no cell, and what opens gives it back here.
    function dropKeyboard() { row._park(true) }
    // No cell is to have the keyboard: a hand-over still waiting ends, and a cell that has
    // the keyboard leaves it to the row.
    function unfocusCells() { row._park(row.keyboardCell >= 0) }
    // The drop itself is no return.
    property bool _dropping: false
    function _park(now) {
        guard.release()
        if (!now) return
        row._dropping = true
        parking.forceActiveFocus()
        row._dropping = false
    }

    KeyboardGuard { id: guard }
    CodeRowKeys {
        id: keys
        onTabbedIn: cell => row.keyboardEntered(cell)
        inputs: {
            const fields = []
            for (let i = 0; i < row.cells.length; ++i) fields.push(row.cells[i].input)
            return fields
        }
    }

    // A keyboard that falls from the row to the page around it stays in the row, also one
    // the row holds for no cell (during a lock, for instance), so what opens over the page
    // gives it back here.
    property bool _hadKeyboard: false
    function _inside(item, ancestor) {
        for (let at = item; at; at = at.parent) if (at === ancestor) return true
        return false
    }
    Window.onActiveFocusItemChanged: {
        const now = Window.activeFocusItem
        if (row._hadKeyboard && !row._dropping && now && row._inside(row, now)) row.dropKeyboard()
        else row._hadKeyboard = now !== null && row._inside(now, row)
    }

    readonly property int half: Math.floor(cells.length / 2)
    readonly property bool hasDash: halves && cells.length > 1
    readonly property real _dashSpace: hasDash ? 11 : 0
    readonly property real cellWidth: cells.length === 0 ? 0
        : Math.min(maxCellWidth, (width - 4 * (cells.length - 1) - _dashSpace) / cells.length)
    readonly property real gap: cells.length < 2 ? 0 : (width - cellWidth * cells.length - _dashSpace) / (cells.length - 1)

    implicitHeight: {
        let tallest = 0
        for (let i = 0; i < cells.length; ++i) tallest = Math.max(tallest, cells[i].implicitHeight)
        return tallest
    }

    function xOf(index) {
        return index * (cellWidth + gap) + (hasDash && index >= half ? _dashSpace : 0)
    }

    function place() {
        for (let i = 0; i < cells.length; ++i) {
            const cell = cells[i]
            const at = i
            cell.parent = row
            cell.x = Qt.binding(() => row.xOf(at))
            cell.width = Qt.binding(() => row.cellWidth)
            cell.height = Qt.binding(() => row.height)
            // The row is one stop: its entry cell, while no cell has the keyboard, else the
            // cell that has it (Qt refuses to take the flag from the item with the keyboard).
            cell.input.activeFocusOnTab = Qt.binding(() => row.keyboardCell === at
                || (row.keyboardStop && row.keyboardCell < 0 && keys.entryCell === at))
        }
    }
    onCellsChanged: place()
    Component.onCompleted: place()

    Item {
        id: parking
        // No stop: Tab from outside reaches the entry cell, and the fence around walks the
        // chain on from here. Nor the person's place: a hand-over held for a cell takes the
        // keyboard when it comes back here.
        activeFocusOnTab: false
        // After the focus change has settled, if the keyboard is still here and no cell
        // waits for it.
        onActiveFocusChanged: if (activeFocus && !row._dropping) Qt.callLater(parking.handBack)
        function handBack() { if (parking.activeFocus && !guard.holding) row.enter() }
    }

    Rectangle {
        objectName: row.separatorKey
        visible: row.hasDash
        x: row.xOf(row.half) - row.gap - 7
        width: 7
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: BaseColor.blactSubText
    }

    // Over the frame of the cell that has the keyboard, in every state of the row.
    Rectangle {
        objectName: row.markKey
        readonly property Item cell: row.keyboardCell >= 0 ? row.cells[row.keyboardCell] : null
        visible: cell !== null
        z: 1
        x: cell ? cell.x : 0
        width: row.cellWidth
        height: row.height
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: BaseColor.primary
    }
}
