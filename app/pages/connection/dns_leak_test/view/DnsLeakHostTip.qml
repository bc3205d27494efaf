// The tooltip of a resolver's host name: the whole text on a dark plate below the
// name, kept (window width - 360) / 2, at least 16, from the window's sides, shown
// for 8 s on the views' clock. Its parent fills the window.
import QtQuick
import Lumvale

Rectangle {
    id: tip

    readonly property int showMs: 8000
    readonly property real sideMargin: Math.max(16, (parent.width - 360) / 2)
    property alias text: label.text

    // Shows `text` under `item` (an item of the same window) and restarts the 8 s.
    function showFor(text, item) {
        label.text = text
        const below = item.mapToItem(parent, 0, item.height)
        const centred = below.x + item.width / 2 - width / 2
        x = Math.max(sideMargin, Math.min(centred, parent.width - sideMargin - width))
        y = Math.min(below.y + 4, parent.height - height)
        visible = true
        hideTimer.restart()
    }

    visible: false
    width: Math.min(label.implicitWidth, parent.width - 2 * sideMargin - 16) + 16
    height: label.implicitHeight + 12
    radius: 6
    color: "#e6303236"

    Text {
        id: label
        objectName: "dns_leak_host_tip_text"
        x: 8
        y: 6
        width: tip.width - 16
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        color: "white"
        font.pixelSize: 12
    }

    ClockTimer {
        id: hideTimer
        interval: tip.showMs
        onTriggered: tip.visible = false
    }
}
