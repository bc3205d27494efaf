// The add-network sheet over the hub: a white panel (radius 12) at most 375 wide and 24
// from the window's sides, centred, holding the access-code panel in its sheet form.
// Its controller (HubAddNetworkSheetModel) gives the hub's controller, the code it
// opens with, and the host's submit and close.
import QtQuick
import Lumvale

Item {
    id: sheet
    objectName: "hub-add-network-sheet"

    property QtObject controller

    anchors.fill: parent

    Rectangle {
        id: panel
        objectName: "hub-add-network-sheet-panel"
        anchors.centerIn: parent
        width: Math.min(375, sheet.width - 48)
        height: body.implicitHeight
        radius: 12
        color: "white"
        // Clicks on the panel stay off the barrier.
        MouseArea { anchors.fill: parent }

        HubAccessCodePanel {
            id: body
            objectName: "hub-add-network-sheet-panel-body"
            width: parent.width
            logic: sheet.controller ? sheet.controller.logic : null
            topSpacing: 0
            showMyNetworksAction: true
            embeddedInAddNetworkSheet: true
            scannedAccessCode: sheet.controller ? sheet.controller.scannedAccessCode : ""
            closeAction: () => { if (sheet.controller) sheet.controller.close() }
            submitAction: code => { if (sheet.controller) sheet.controller.submit(code) }
        }
    }
}
