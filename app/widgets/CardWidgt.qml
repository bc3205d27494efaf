// A white card of tappable rows 60 high (title, optional value, optional red dot, a
// forward chevron), under an optional 60-high title. A tap on a row reports its index
// and title through `tap`; each row is a stop of the Tab chain, where Space, Enter or
// Return report it the same way.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: card

    // Each {title, subTitle (optional), isShowRed (optional)}.
    property var rows: []
    property string title
    signal tap(int index, string title)

    width: parent ? parent.width : 0
    height: 60 * rows.length + (title !== "" ? 60 : 0)
    radius: 16
    color: "white"
    clip: true

    Column {
        anchors.fill: parent

        Item {
            visible: card.title !== ""
            width: parent.width
            height: visible ? 60 : 0
            Text {
                objectName: "cardTitle"
                x: 16
                y: 15
                text: card.title
                textFormat: Text.PlainText
                color: BaseColor.blactText
                font.pixelSize: 22
                font.bold: true
            }
        }

        // One item per row, kept while the number of rows stays the same: a new list
        // (a row's value or dot changed) updates the rows in place. Made anew, the rows
        // would drop a press in progress, and until the next frame laid them out they
        // would all lie at the top, where a tap meets the wrong row or none.
        Repeater {
            model: card.rows.length
            delegate: OxPressable {
                id: rowItem
                required property int index
                readonly property var row: card.rows[index] || ({})
                objectName: "row" + index
                width: card.width
                height: 60
                keyboardStop: true
                // The card clips a mark drawn outside the row.
                focusOutset: -4
                focusRadius: card.radius
                tapAction: () => card.tap(index, rowItem.row.title || "")

                ListRowContent {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    row: rowItem.row
                }
            }
        }
    }
}
