// A ring progress: a track circle and a clockwise arc from 12 o'clock for `value`
// (clamped to 0..1), with a child centred inside the ring and clipped to its box.
import QtQuick
import OxUiKit

Item {
    id: progress

    property real radius: 50
    property real strokeWidth: 8
    property color progressColor: UIColor.primary
    property color trackColor: UIColor.primaryBgActive
    property real value: 0
    default property alias content: inside.data

    implicitWidth: 2 * radius
    implicitHeight: 2 * radius

    RingProgressPainter {
        objectName: "ring"
        anchors.fill: parent
        value: progress.value
        strokeWidth: progress.strokeWidth
        progressColor: progress.progressColor
        trackColor: progress.trackColor
    }

    Item {
        id: inside
        objectName: "inside"
        anchors.fill: parent
        anchors.margins: progress.strokeWidth
        // The software renderer clips only to rectangles: the child keeps to the box
        // inside the ring.
        clip: true
    }
}
