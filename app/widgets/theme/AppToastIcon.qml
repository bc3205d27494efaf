// The icon of a notification's type: a check mark or a cross in a circle outline, or a
// rounded warning triangle, drawn in the type's colour.
//
// Each mark is a shape of its own that is shown or hidden with the type, always stroked
// in the icon's colour: a shape path whose stroke is transparent when the shape first
// renders gets no stroke geometry, and a later colour is then never drawn.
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

    // The circle outline of success and failure.
    Shape {
        anchors.fill: parent
        visible: icon.type !== AppToastType.Warning
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: icon.size / 2; centerY: icon.size / 2
                radiusX: icon.size / 2 - icon.stroke; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
    }
    // The check mark.
    Shape {
        anchors.fill: parent
        visible: icon.type === AppToastType.Success
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: icon.size * 0.3; startY: icon.size * 0.52
            PathLine { x: icon.size * 0.45; y: icon.size * 0.66 }
            PathLine { x: icon.size * 0.71; y: icon.size * 0.38 }
        }
    }
    // The cross.
    Shape {
        anchors.fill: parent
        visible: icon.type === AppToastType.Failure
        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: icon.size * 0.35; startY: icon.size * 0.35
            PathLine { x: icon.size * 0.65; y: icon.size * 0.65 }
            PathMove { x: icon.size * 0.65; y: icon.size * 0.35 }
            PathLine { x: icon.size * 0.35; y: icon.size * 0.65 }
        }
    }
    // The warning triangle, filled, with its mark cut out in white.
    Shape {
        anchors.fill: parent
        visible: icon.type === AppToastType.Warning
        ShapePath {
            strokeColor: icon.color
            fillColor: icon.color
            strokeWidth: icon.stroke
            joinStyle: ShapePath.RoundJoin
            startX: icon.size / 2; startY: icon.size * 0.1
            PathLine { x: icon.size * 0.93; y: icon.size * 0.88 }
            PathLine { x: icon.size * 0.07; y: icon.size * 0.88 }
            PathLine { x: icon.size / 2; y: icon.size * 0.1 }
        }
        ShapePath {
            strokeColor: "white"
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
