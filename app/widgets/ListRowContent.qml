// The content of one card row (listWidgets): a divider on top, then the title, the
// value, a red dot when asked, and a forward chevron.
import QtQuick
import QtQuick.Layouts
import OxUiKit
import Lumvale

Item {
    id: content

    // {title, subTitle (optional), isShowRed (optional)}
    property var row: ({})

    Rectangle {
        objectName: "divider"
        width: parent.width
        height: 1
        color: "#ffeeeef0"
    }

    RowLayout {
        y: 1
        width: parent.width
        height: 59
        spacing: 0

        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: content.row.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: BaseColor.blactSubText65
            font.pixelSize: 16
        }
        Text {
            objectName: "rowValue"
            visible: text !== ""
            Layout.maximumWidth: content.width / 2
            text: content.row.subTitle || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: BaseColor.blactText
            font.pixelSize: 15
        }
        Rectangle {
            objectName: "redDot"
            visible: content.row.isShowRed === true
            Layout.leftMargin: 6
            width: 8
            height: 8
            radius: 4
            color: "#ffff0000"
        }
        Item {
            Layout.preferredWidth: 24 + 10
            Layout.fillHeight: true
            OxFontIcon {
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                codePoint: 0xE6E2
                family: "UIKitFontIcon"
                size: 16
                color: BaseColor.blactSubText65
            }
        }
    }
}
