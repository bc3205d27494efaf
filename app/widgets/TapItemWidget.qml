// A row card with a title and a forward arrow, tappable as a whole: a white card with
// corner radius 14, `rowHeight` high, the title (16, regular, `titleLineHeight` when
// given) at the left and the 24 × 24 arrow at the right, both `innerSpacing` in from the
// card's edges; `outerMargin` keeps the card in from the left and right. `showDot` puts a
// small red dot just after the title.
import QtQuick
import Lumvale

Item {
    id: item
    objectName: "tapItem"

    property string title
    property var tapAction: null
    property real rowHeight: 57
    property real innerSpacing: 0
    property real outerMargin: 0
    // A proportional line height; NaN: the font's own.
    property real titleLineHeight: NaN
    property bool showDot: false

    implicitWidth: parent ? parent.width : 0
    implicitHeight: rowHeight

    OxPressable {
        objectName: "tapItemPressable"
        anchors.fill: parent
        anchors.leftMargin: item.outerMargin
        anchors.rightMargin: item.outerMargin
        keyboardStop: true
        focusRadius: 14
        tapAction: item.tapAction

        Rectangle {
            objectName: "tapItemCard"
            width: parent.width
            height: parent.height
            radius: 14
            color: "white"

            Row {
                anchors.left: parent.left
                anchors.leftMargin: item.innerSpacing
                anchors.right: arrow.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    id: title
                    objectName: "tapItemTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (item.showDot ? 12 : 0))
                    text: item.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Normal
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: isNaN(item.titleLineHeight) ? 1 : item.titleLineHeight
                }
                Rectangle {
                    objectName: "tapItemDot"
                    visible: item.showDot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: "#fff53f3f"
                }
            }
            Image {
                id: arrow
                objectName: "tapItemArrow"
                anchors.right: parent.right
                anchors.rightMargin: item.innerSpacing
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
                // Not kept in the picture cache: its texture goes with the view.
                cache: false
                source: "qrc:/asset/png/icons/row_right.png"
            }
        }
    }
}
