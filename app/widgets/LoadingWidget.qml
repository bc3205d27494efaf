// A small dark box with a white spinner and, unless the text is empty, a text below it,
// centred in its space. Without a text it reads "Loading..." in the current language.
import QtQuick
import Lumvale

Item {
    id: loading

    // undefined: the translated default; "": the spinner alone.
    property var text: undefined
    readonly property string shownText: text === undefined || text === null ? qsTrId("base_loading") : text

    Rectangle {
        objectName: "loadingBox"
        anchors.centerIn: parent
        width: column.implicitWidth + 24
        height: column.implicitHeight + 24
        radius: 6
        color: "#ff6b7280"

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 7
            HalfRingSpinner {
                objectName: "loadingSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 26
                strokeWidth: 3
                color: "white"
            }
            Text {
                objectName: "loadingText"
                visible: loading.shownText !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, loading.width - 24)
                text: loading.shownText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
