// The QR scanner view: the scanner's picture (plain black where the host has no camera
// facility or the scanner is in an error) under the overlay that darkens everything
// outside the scan window and marks its corners, all inside a pinch area that zooms the
// camera. `model` is the page's CameraScannerQRView; the view tells it its size.
import QtQuick
import Lumvale

Item {
    id: view
    objectName: "qrView"

    property CameraScannerQRView model
    readonly property real scanArea: model ? model.scanArea : 0
    readonly property real cutOutBottomOffset: model ? model.cutOutBottomOffset : 32
    // The scan window in the view's coordinates (`_scanWindow`).
    readonly property rect scanWindow: Qt.rect((width - scanArea) / 2, height / 2 - cutOutBottomOffset - scanArea / 2,
                                               scanArea, scanArea)

    onWidthChanged: if (model) model.setViewSize(width, height)
    onHeightChanged: if (model) model.setViewSize(width, height)
    onModelChanged: if (model) model.setViewSize(width, height)

    Rectangle {
        objectName: "qrScannerPicture"
        anchors.fill: parent
        color: "black"
    }

    Canvas {
        id: overlay
        objectName: "qrScannerOverlay"
        anchors.fill: parent
        // The overlay takes no taps.
        enabled: false

        readonly property rect window: view.scanWindow
        readonly property color borderColor: view.model ? view.model.borderColor : "transparent"
        readonly property real borderRadius: view.model ? view.model.borderRadius : 0
        readonly property real borderLength: view.model ? view.model.borderLength : 0
        readonly property real borderWidth: view.model ? view.model.borderWidth : 0

        onWindowChanged: requestPaint()
        onBorderColorChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        function roundedWindow(ctx, r) {
            const w = window
            ctx.moveTo(w.x + r, w.y)
            ctx.lineTo(w.x + w.width - r, w.y)
            ctx.arcTo(w.x + w.width, w.y, w.x + w.width, w.y + r, r)
            ctx.lineTo(w.x + w.width, w.y + w.height - r)
            ctx.arcTo(w.x + w.width, w.y + w.height, w.x + w.width - r, w.y + w.height, r)
            ctx.lineTo(w.x + r, w.y + w.height)
            ctx.arcTo(w.x, w.y + w.height, w.x, w.y + w.height - r, r)
            ctx.lineTo(w.x, w.y + r)
            ctx.arcTo(w.x, w.y, w.x + r, w.y, r)
            ctx.closePath()
        }

        // One corner mark: an arm along each edge from the corner, joined by the corner's arc.
        // (cx, cy) is the corner, (dx, dy) points into the window.
        function corner(ctx, cx, cy, dx, dy) {
            const r = borderRadius
            const arm = borderLength
            ctx.beginPath()
            ctx.moveTo(cx, cy + dy * arm)
            ctx.lineTo(cx, cy + dy * r)
            ctx.arcTo(cx, cy, cx + dx * r, cy, r)
            ctx.lineTo(cx + dx * arm, cy)
            ctx.stroke()
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (window.width <= 0) return
            // Black at 50 % everywhere but the window.
            ctx.fillStyle = Qt.rgba(0, 0, 0, 0.5)
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.rect(0, 0, width, height)
            roundedWindow(ctx, borderRadius)
            ctx.fill()

            ctx.strokeStyle = borderColor
            ctx.lineWidth = borderWidth
            ctx.lineCap = "butt"
            const w = window
            corner(ctx, w.x, w.y, 1, 1)
            corner(ctx, w.x + w.width, w.y, -1, 1)
            corner(ctx, w.x, w.y + w.height, 1, -1)
            corner(ctx, w.x + w.width, w.y + w.height, -1, -1)
        }
    }

    // Takes hits everywhere; only two or more touching fingers zoom.
    PinchArea {
        objectName: "qrPinchArea"
        anchors.fill: parent
        onPinchStarted: if (view.model) view.model.pinchStarted()
        onPinchUpdated: (pinch) => { if (view.model) view.model.pinchUpdated(pinch.pointCount, pinch.scale) }
        onPinchFinished: if (view.model) view.model.pinchFinished()
    }
}
