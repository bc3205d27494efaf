// The view of an action sheet route: a white panel (at most 400 wide, 40 from either
// side) with the title, the items in a list at most 45 % of the window high that
// scrolls beyond that, a grey band and the cancel row. Rows dim while pressed.
import QtQuick
import Lumvale

Rectangle {
    id: sheet
    objectName: "sheetPanel"

    property QtObject controller
    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0

    width: Math.min(400, areaWidth - 80)
    height: column.implicitHeight
    x: (areaWidth - width) / 2
    y: (areaHeight - height) / 2
    radius: 12
    color: "white"
    clip: true

    MouseArea { anchors.fill: parent }

    component SheetRow: OxPressable {
        id: row
        property alias label: text.text
        property int weight: Font.Normal
        width: sheet.width
        height: 52
        keyboardStop: true
        // The panel and its list clip a mark drawn outside the row.
        focusOutset: -4
        focusRadius: sheet.radius
        Text {
            id: text
            width: row.width
            height: row.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: BaseColor.blactText
            font.pixelSize: 16
            font.weight: row.weight
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
        }
    }

    Column {
        id: column
        width: parent.width

        Text {
            objectName: "sheetTitle"
            width: parent.width
            topPadding: 16
            bottomPadding: 8
            text: sheet.controller?.title ?? ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: BaseColor.blactText
            font.pixelSize: 16
            font.weight: Font.DemiBold
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
        }
        ListView {
            id: list
            objectName: "sheetItems"
            width: parent.width
            height: Math.min(contentHeight, sheet.areaHeight * 0.45)
            interactive: contentHeight > height
            clip: true
            model: sheet.controller?.labels ?? []
            delegate: SheetRow {
                required property int index
                required property string modelData
                objectName: "sheetItem" + index
                label: modelData
                tapAction: () => sheet.controller.choose(index)
            }
        }
        Rectangle { width: parent.width; height: 8; color: "#fff5f5f5" }
        SheetRow {
            objectName: "sheetCancel"
            label: qsTrId("base_cancel")
            tapAction: () => sheet.controller.cancel()
        }
    }
}
