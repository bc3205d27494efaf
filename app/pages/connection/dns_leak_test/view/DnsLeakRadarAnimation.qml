// The running test's radar, 246 square: four still rings (painted once), a half-disc
// blade with a sweep of the primary colour that turns once every 2.4 s while it is
// shown, and the 38-wide centre in the primary colour with a search glyph.
import QtQuick
import QtQuick.Shapes
import OxUiKit
import Lumvale

Item {
    id: radar
    objectName: "dns_leak_radar"

    readonly property int turnMs: 2400
    readonly property real radius: Math.min(width, height) / 2
    // How often the rings were painted: once, however long the blade turns.
    readonly property int ringPaints: rings.paints

    width: 246
    height: 246

    Canvas {
        id: rings
        objectName: "dns_leak_radar_rings"
        property int paints: 0
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const scales = [1.0, 0.62, 0.38, 0.23]
            const opacities = ["0.025", "0.045", "0.065", "0.085"]
            for (let i = 0; i < scales.length; ++i) {
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, radar.radius * scales[i], 0, 2 * Math.PI)
                ctx.fillStyle = "rgba(74, 91, 134, " + opacities[i] + ")"
                ctx.fill()
            }
            ++paints
        }
    }

    Shape {
        id: blade
        objectName: "dns_leak_scan_blade"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: ConicalGradient {
                centerX: radar.width / 2
                centerY: radar.height / 2
                angle: 0
                GradientStop { position: 0.0; color: Qt.rgba(BaseColor.primary.r, BaseColor.primary.g, BaseColor.primary.b, 0.28) }
                GradientStop { position: 0.5; color: Qt.rgba(BaseColor.primary.r, BaseColor.primary.g, BaseColor.primary.b, 0) }
                GradientStop { position: 1.0; color: Qt.rgba(BaseColor.primary.r, BaseColor.primary.g, BaseColor.primary.b, 0) }
            }
            startX: radar.width / 2
            startY: radar.height / 2
            PathLine { x: radar.width; y: radar.height / 2 }
            PathArc {
                x: 0
                y: radar.height / 2
                radiusX: radar.radius
                radiusY: radar.radius
                direction: PathArc.Counterclockwise
            }
            PathLine { x: radar.width / 2; y: radar.height / 2 }
        }
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: radar.turnMs
            loops: Animation.Infinite
            direction: RotationAnimation.Clockwise
            running: radar.OnScreen.shown
        }
    }

    Rectangle {
        objectName: "dns_leak_radar_center"
        anchors.centerIn: parent
        width: 38
        height: 38
        radius: 19
        color: BaseColor.primary
        Image {
            anchors.centerIn: parent
            width: 18
            height: 18
            sourceSize: Qt.size(36, 36)
            source: "qrc:/asset/svg/dns_leak_search.svg"
        }
    }
}
