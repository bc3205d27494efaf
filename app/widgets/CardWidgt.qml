// A white card of tappable rows 60 high (title, optional value, optional red dot, a
// forward chevron), under an optional 60-high title. A tap on a row reports its index
// and title through `tap`.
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

        Repeater {
            model: card.rows
            delegate: OxPressable {
                required property var modelData
                required property int index
                objectName: "row" + index
                width: card.width
                height: 60
                tapAction: () => card.tap(index, modelData.title || "")

                ListRowContent {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    row: modelData
                }
            }
        }
    }
}
