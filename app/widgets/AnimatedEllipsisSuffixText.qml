// A text followed by one, two or three dots that change on every tick of the interval,
// in a box as wide as "..." in the same style, so the text never moves. The width of
// "..." is measured once per style (compared by value).
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: ellipsis

    property string text
    // A text style (uiTextStyle).
    property var style
    // "left", "right", "center", "justify", "start" or "end".
    property string textAlign: "start"
    property int interval: 500

    readonly property int dotCount: _dots
    readonly property real ellipsisWidth: _width
    // How often "..." was measured, for checks of the once-per-style rule.
    readonly property int measurements: _measurements

    property int _dots: 1
    property real _width: 0
    property int _measurements: 0
    property string _measuredKey: ""

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    function _styleKey(style) {
        return style ? `${style.color}|${style.size}|${style.weight}` : ""
    }
    function _resolveEllipsisWidth() {
        const key = _styleKey(style)
        if (key === _measuredKey && _measurements > 0) return
        _measuredKey = key
        _width = _measureEllipsisWidth()
        ++_measurements
    }
    function _measureEllipsisWidth() {
        metrics.font = Qt.font({ pixelSize: style && style.size > 0 ? style.size : 14,
                                 weight: style && style.weight > 0 ? style.weight : Font.Normal })
        return metrics.advanceWidth("...")
    }

    onStyleChanged: _resolveEllipsisWidth()
    Component.onCompleted: _resolveEllipsisWidth()

    FontMetrics { id: metrics }

    ClockTimer {
        objectName: "ellipsisTimer"
        interval: ellipsis.interval
        repeat: true
        // Only while the dots are seen: a hidden text draws no frames.
        running: ellipsis.OnScreen.shown
        onTriggered: ellipsis._dots = ellipsis._dots % 3 + 1
    }

    Row {
        id: row
        readonly property bool toRight: ellipsis.textAlign === "right" || ellipsis.textAlign === "end"
        x: toRight ? ellipsis.width - width : ellipsis.textAlign === "center" ? (ellipsis.width - width) / 2 : 0
        y: ellipsis.textAlign === "justify" ? 0 : (ellipsis.height - height) / 2

        Text {
            objectName: "ellipsisText"
            text: ellipsis.text
            textFormat: Text.PlainText
            color: ellipsis.style ? ellipsis.style.color : "black"
            font: metrics.font
        }
        Item {
            objectName: "ellipsisBox"
            width: ellipsis._width
            height: dotsText.implicitHeight
            Text {
                id: dotsText
                objectName: "ellipsisDots"
                text: ".".repeat(ellipsis._dots)
                textFormat: Text.PlainText
                color: ellipsis.style ? ellipsis.style.color : "black"
                font: metrics.font
            }
        }
    }
}
