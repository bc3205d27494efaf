// Lays out the cells of a code entry in one row, equal widths 4 apart, with a 7 × 1 dash
// (4 of space each side) between the two halves; the dash carries `separatorKey` as its
// object name. With one cell there is no dash.
// The row also keeps the keyboard when it loses it to the page around the row (a tap
// beside the cells, a control that drops it before it opens a menu) or when its owner takes
// it from the cells (`dropKeyboard`): keys then reach no cell, and the page keeps the
// keyboard here while a dialog, a sheet or a page opened over it has it. When it comes back
// here (that route has gone), the row says so (`keyboardReturned`) and its owner gives it to
// a cell again, so that typing after a help sheet or the menu, for instance, lands in the
// code.
// With `keyboardStop` the row is one stop of the Tab chain while it does not hold the
// keyboard: Tab or Shift+Tab from outside brings the keyboard here, and the row hands it
// on as on its return (`keyboardReturned`); from a cell they leave the row, as the cells
// themselves are no stops.
import QtQuick
import Lumvale

Item {
    id: row

    default property list<Item> cells
    property string separatorKey
    property bool keyboardStop: false

    signal keyboardReturned()

    // The drop itself is no return.
    property bool _dropping: false
    function dropKeyboard() {
        row._dropping = true
        parking.forceActiveFocus()
        row._dropping = false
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
    readonly property bool hasDash: cells.length > 1
    readonly property real cellWidth: cells.length === 0 ? 0
        : (width - 4 * (cells.length - 1) - (hasDash ? 11 : 0)) / cells.length

    implicitHeight: {
        let tallest = 0
        for (let i = 0; i < cells.length; ++i) tallest = Math.max(tallest, cells[i].implicitHeight)
        return tallest
    }

    function xOf(index) {
        return index * (cellWidth + 4) + (hasDash && index >= half ? 11 : 0)
    }

    function place() {
        for (let i = 0; i < cells.length; ++i) {
            const cell = cells[i]
            const at = i
            cell.parent = row
            cell.x = Qt.binding(() => row.xOf(at))
            cell.width = Qt.binding(() => row.cellWidth)
            cell.height = Qt.binding(() => row.height)
        }
    }
    onCellsChanged: place()
    Component.onCompleted: place()

    Item {
        id: parking
        // Not while a cell has the keyboard, so Tab and Shift+Tab leave the row from a cell.
        // Qt keeps the stop of the item that has the keyboard, so the row stays one while
        // it holds the keyboard for no cell, also once its owner takes `keyboardStop` away.
        activeFocusOnTab: (row.keyboardStop || activeFocus) && !(row._hadKeyboard && !activeFocus)
        // After the focus change has settled, and only if the keyboard is still here.
        onActiveFocusChanged: if (activeFocus && !row._dropping) Qt.callLater(parking.handBack)
        function handBack() { if (parking.activeFocus) row.keyboardReturned() }
    }

    Rectangle {
        objectName: row.separatorKey
        visible: row.hasDash
        x: row.xOf(row.half) - 11
        width: 7
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: BaseColor.blactSubText
    }
}
