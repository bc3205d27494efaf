// The shared classic pull-to-refresh header: an icon beside a text for the current mode
// and the time of the last completed refresh, centred in the space the pull opens. The
// texts are looked up once, when the header is built. Built by `getClassicRefreshHeader`'s
// settings: `clamping`, `position` and `maxOverOffset`; a `PullRefreshView` drives the rest.
import QtQuick
import QtQuick.Shapes
import Lumvale

Item {
    id: header

    // Clamping: the content stays at its top and the header opens at its locator,
    // pushing what is below it down.
    property bool clamping: false
    // "above" the content, or at a `RefreshHeaderLocator` that the caller places.
    property string position: "above"
    // How far past its top the content may go; Infinity: no limit.
    property real maxOverOffset: Infinity

    readonly property real triggerOffset: 70
    readonly property int processedDuration: 1000
    readonly property int iconSize: 24
    readonly property int spacing: 16

    // Set by the view: "inactive", "drag", "armed", "ready", "processing", "processed"
    // or "done"; the outcome "none", "success" or "fail"; the distance the pull opened.
    property string mode: "inactive"
    property string result: "none"
    property real offset: 0
    // When the last successful refresh completed (a Date); the build time until then.
    property var lastRefreshTime: ViewClock.now()

    readonly property string shownText: _textFor(mode, result)
    readonly property string shownMessage: _message.replace("%T", timeText(lastRefreshTime))

    property string _dragText
    property string _armedText
    property string _readyText
    property string _processingText
    property string _processedText
    property string _message

    // Hour, a colon and two-digit minutes of the local time ("9:05").
    function timeText(date) {
        return `${date.getHours()}:${String(date.getMinutes()).padStart(2, "0")}`
    }
    function _textFor(mode, result) {
        switch (mode) {
        case "armed": return _armedText
        case "ready": return _readyText
        case "processing": return _processingText
        // A failure shows its icon alone.
        case "processed":
        case "done": return result === "fail" ? "" : _processedText
        default: return _dragText
        }
    }

    Component.onCompleted: {
        _dragText = qsTrId("refresh_drag")
        _armedText = qsTrId("refresh_armed")
        _readyText = qsTrId("refresh_ready")
        _processingText = qsTrId("refresh_processing")
        _processedText = qsTrId("refresh_processed")
        _message = qsTrId("refresh_message")
    }

    height: offset
    clip: true

    // The content keeps the trigger distance's height at the bottom of the opened space,
    // so it slides in with the pull. At rest it is hidden, not only clipped away: the
    // software renderer drew the arrow's shape through the empty clip, over the content.
    Item {
        id: box
        visible: header.offset > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(header.triggerOffset, header.offset)

        Row {
            objectName: "refreshHeaderContent"
            anchors.centerIn: parent
            spacing: header.spacing

            Item {
                id: icon
                objectName: "refreshHeaderIcon"
                readonly property color color: BaseColor.blactSubText65
                readonly property bool spinning: header.mode === "ready" || header.mode === "processing"
                readonly property bool finished: header.mode === "processed" || header.mode === "done"
                width: header.iconSize
                height: header.iconSize
                anchors.verticalCenter: parent.verticalCenter

                HalfRingSpinner {
                    anchors.centerIn: parent
                    size: header.iconSize * 0.75
                    color: icon.color
                    visible: icon.spinning
                }
                // The arrow points down while pulling and up once releasing would refresh.
                Shape {
                    anchors.fill: parent
                    visible: !icon.spinning && !icon.finished
                    rotation: header.mode === "armed" ? 180 : 0
                    ShapePath {
                        strokeColor: icon.color
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: header.iconSize / 2; startY: header.iconSize * 0.2
                        PathLine { x: header.iconSize / 2; y: header.iconSize * 0.8 }
                        PathMove { x: header.iconSize * 0.25; y: header.iconSize * 0.55 }
                        PathLine { x: header.iconSize / 2; y: header.iconSize * 0.8 }
                        PathLine { x: header.iconSize * 0.75; y: header.iconSize * 0.55 }
                    }
                }
                AppToastIcon {
                    objectName: "refreshHeaderOutcome"
                    anchors.centerIn: parent
                    size: header.iconSize
                    color: icon.color
                    visible: icon.finished
                    type: header.result === "fail" ? AppToastType.Failure : AppToastType.Success
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "refreshHeaderText"
                    text: header.shownText
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "refreshHeaderMessage"
                    text: header.shownMessage
                    textFormat: Text.PlainText
                    color: BaseColor.blactSubText65
                    font.pixelSize: 12
                    font.weight: Font.Normal
                }
            }
        }
    }
}
