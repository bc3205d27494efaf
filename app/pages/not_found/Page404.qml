// What a route name outside the route table shows: "route_not_found" as the app bar's
// title and, centred, as the body; the app bar goes back when there is a route to go to.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "notFoundPage"

    property QtObject controller

    color: UIColor.mainBg

    UIAppBar {
        id: bar
        objectName: "notFoundBar"
        width: parent.width
        title: qsTrId("route_not_found")
        canPop: AppNavigator.canPop
        onBack: AppNavigator.back()
    }

    Text {
        objectName: "notFoundBody"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: qsTrId("route_not_found")
        font.pixelSize: 16
        font.weight: 500
        color: BaseColor.blactText
    }
}
