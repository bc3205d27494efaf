// The middle of the transfer panel, top to bottom: the rate with "Mbps" when a result is
// shown, ten dashes and an arrow, and the latency with "ms". While the upload window
// counts down, one dash is drawn 1.75 times its size: it runs along the ten dashes eight
// times in the 10 s window, one step every 125 ms.
import QtQuick
import Lumvale

Item {
    id: transfer

    property bool resultShown: false
    property bool countingDown: false
    property real progress: 0
    property string speedText: ""
    property string latencyText: ""

    // -1: none is enlarged.
    readonly property int highlightedDash: countingDown && progress < 1
        ? Math.min(79, Math.max(0, Math.floor(progress * 80 - 0.000001))) % 10 : -1

    implicitHeight: rate.height + 8 + arrow.height + 8 + latency.height

    Item {
        id: rate
        objectName: "rateLine"
        width: parent.width
        height: 28
        Row {
            id: rateRow
            anchors.centerIn: parent
            visible: transfer.resultShown
            spacing: 2
            // Scaled down to fit a narrow panel.
            scale: width > rate.width && width > 0 ? rate.width / width : 1
            Text {
                objectName: "speedValue"
                text: transfer.speedText
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Bold
                color: BaseColor.blactText
            }
            Text {
                id: unit
                objectName: "speedUnit"
                text: "Mbps"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: BaseColor.blactSubText
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 3
            }
        }
    }

    Row {
        id: arrow
        objectName: "transferArrow"
        anchors.horizontalCenter: parent.horizontalCenter
        y: rate.height + 8
        height: 12
        spacing: 3
        Repeater {
            model: 10
            Rectangle {
                required property int index
                objectName: "dash" + index
                // Centred in the row's fixed height (a delegate has no parent while it is made).
                y: (arrow.height - height) / 2
                width: 5
                height: 2
                radius: 1
                color: BaseColor.primary
                scale: index === transfer.highlightedDash ? 1.75 : 1
                Behavior on scale { NumberAnimation { duration: 130 } }
            }
        }
        Text {
            objectName: "arrowHead"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u25B6"
            font.pixelSize: 8
            color: BaseColor.primary
        }
    }

    Text {
        id: latency
        objectName: "latencyLine"
        width: parent.width
        y: arrow.y + arrow.height + 8
        height: 18
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: BaseColor.blactSubText
        text: transfer.resultShown && transfer.latencyText !== "" ? transfer.latencyText + "ms" : ""
    }
}
