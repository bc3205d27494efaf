// A full-width list row 44 high with radius 10: an icon, a title with a detail below
// it, a content area taking the rest, and a forward arrow; empty slots take no space.
// Without a `pressAction` it stays white and takes no taps.
import QtQuick
import QtQuick.Layouts
import OxUiKit

UIButton {
    id: row

    property Component leadingIcon: null
    property string title
    property string detail
    // The content area's text; views placed in the row fill the area instead.
    property string status
    property bool arrow: false
    default property alias content: area.data

    style: UIButtonStyles.rowItemStyleValue(undefined, undefined, 10)
    boxHeight: 44

    contentItem: RowLayout {
        spacing: 0

        Item { Layout.preferredWidth: 13 }
        Loader {
            active: row.leadingIcon !== null
            visible: active
            sourceComponent: row.leadingIcon
            Layout.rightMargin: 13
        }
        Column {
            visible: row.title !== "" || row.detail !== ""
            Layout.rightMargin: 13
            Text {
                visible: text !== ""
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: UITextStyles.rowItemTitle.color
                font.pixelSize: UITextStyles.rowItemTitle.size
                font.weight: UITextStyles.rowItemTitle.weight
            }
            Text {
                visible: text !== ""
                text: row.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: UITextStyles.rowItemDetail.color
                font.pixelSize: UITextStyles.rowItemDetail.size
                font.weight: UITextStyles.rowItemDetail.weight
            }
        }
        Item {
            id: area
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.fill: parent
                visible: text !== ""
                text: row.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: UITextStyles.rowItemStatus.color
                font.pixelSize: UITextStyles.rowItemStatus.size
                font.weight: UITextStyles.rowItemStatus.weight
            }
        }
        OxFontIcon {
            visible: row.arrow
            codePoint: 0xE6E2
            family: "UIKitFontIcon"
            size: 16
            color: UIColor.hint
        }
        Item { Layout.preferredWidth: 13 }
    }
}
