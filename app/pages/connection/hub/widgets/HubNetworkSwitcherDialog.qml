// The panel of the My Networks sheet's route: white, corner radius 12, at most 375 wide
// and 24 from the window's sides, centred over the barrier; it fades in over 150 ms, and the
// sheet's first list load waits for that entrance.
import QtQuick
import Lumvale

Rectangle {
    id: panel
    objectName: "myNetworksPanel"

    property QtObject controller
    property bool entered: false

    width: Math.min(375, (parent ? parent.width : 0) - 48)
    height: Math.min(switcher.implicitHeight, (parent ? parent.height : 0) - 48)
    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    radius: 12
    color: "white"
    clip: true

    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: 150
        onFinished: panel.entered = true
    }

    // Clicks on the panel stay off the barrier.
    MouseArea { anchors.fill: parent }

    HubNetworkSwitcher {
        id: switcher
        width: panel.width
        controller: panel.controller
        entranceRunning: !panel.entered
    }
}
