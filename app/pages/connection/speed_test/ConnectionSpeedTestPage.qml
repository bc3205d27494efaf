// The page of "/connectionSpeedTestPage": the speed-test content centred on the page's
// background, without the close icon.
import QtQuick
import Lumvale

Item {
    id: page
    objectName: "connectionSpeedTestPage"

    property QtObject controller

    PageBackground {
        anchors.fill: parent

        SpeedTestDialogContent {
            objectName: "speedTestContent"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 48)
            height: implicitHeight
            contentState: page.controller
        }
    }
}
