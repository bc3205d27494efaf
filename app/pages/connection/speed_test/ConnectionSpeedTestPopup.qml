// The speed-test popup's view, a dialog route over its barrier: the content with its
// close icon, centred, 24 in from each side, in a transparent frame without elevation.
import QtQuick
import Lumvale

Item {
    id: popup
    objectName: "connectionSpeedTestPopup"

    property QtObject controller

    anchors.fill: parent

    SpeedTestDialogContent {
        objectName: "speedTestContent"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, popup.width - 48)
        height: implicitHeight
        contentState: popup.controller
        showCloseButton: true
    }
}
