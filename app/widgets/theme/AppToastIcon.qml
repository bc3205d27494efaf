// The icon of a notification's type: a check mark or a cross in a circle outline, or a
// rounded warning triangle, drawn in the type's colour.
import QtQuick
import QtQuick.Shapes
import Lumvale

Item {
    id: icon

    property int type: AppToastType.Success
    property real size: 20
    // The type's colour unless a user of the shapes gives its own.
    property color color: type === AppToastType.Failure ? "#ffe53935"
                                  : type === AppToastType.Warning ? "#ffff9800" : "#ff5271ec"
    readonly property real stroke: size / 10

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent

        // The circle outline of success and failure.
        ShapePath {
            strokeColor: icon.type === AppToastType.Warning ? "transparent" : icon.color
            strokeWidth: icon.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: icon.size / 2; centerY: icon.size / 2
                radiusX: icon.size / 2 - icon.stroke; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
        // The check mark.
        ShapePath {
            strokeColor: icon.type === AppToastType.Success ? icon.color : "transparent"
            strokeWidth: icon.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: icon.size * 0.3; startY: icon.size * 0.52
            PathLine { x: icon.size * 0.45; y: icon.size * 0.66 }
            PathLine { x: icon.size * 0.71; y: icon.size * 0.38 }
        }
        // The cross.
        ShapePath {
            strokeColor: icon.type === AppToastType.Failure ? icon.color : "transparent"
            strokeWidth: icon.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: icon.size * 0.35; startY: icon.size * 0.35
            PathLine { x: icon.size * 0.65; y: icon.size * 0.65 }
            PathMove { x: icon.size * 0.65; y: icon.size * 0.35 }
            PathLine { x: icon.size * 0.35; y: icon.size * 0.65 }
        }
        // The warning triangle, filled, with its mark cut out in white.
        ShapePath {
            strokeColor: icon.type === AppToastType.Warning ? icon.color : "transparent"
            fillColor: icon.type === AppToastType.Warning ? icon.color : "transparent"
            strokeWidth: icon.stroke
            joinStyle: ShapePath.RoundJoin
            startX: icon.size / 2; startY: icon.size * 0.1
            PathLine { x: icon.size * 0.93; y: icon.size * 0.88 }
            PathLine { x: icon.size * 0.07; y: icon.size * 0.88 }
            PathLine { x: icon.size / 2; y: icon.size * 0.1 }
        }
        ShapePath {
            strokeColor: icon.type === AppToastType.Warning ? "white" : "transparent"
            strokeWidth: icon.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: icon.size / 2; startY: icon.size * 0.38
            PathLine { x: icon.size / 2; y: icon.size * 0.6 }
            PathMove { x: icon.size / 2; y: icon.size * 0.74 }
            PathLine { x: icon.size / 2; y: icon.size * 0.75 }
        }
    }
}
