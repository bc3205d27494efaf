// Lays out the cells of a code entry in one row, equal widths 4 apart, with a 7 × 1 dash
// (4 of space each side) between the two halves; the dash carries `separatorKey` as its
// object name. With one cell there is no dash.
import QtQuick
import Lumvale

Item {
    id: row

    default property list<Item> cells
    property string separatorKey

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
