// The delete confirmation: "Delete Current Network", its warning aligned to the start, and
// the cancel and confirm buttons. The same for every network.
import QtQuick
import Lumvale

OxInputDialog {
    id: dialog
    objectName: "deleteNetworkDialog"

    property QtObject controller

    title: qsTrId("hub_exitCurrentNetworkTitle")
    onConfirm: controller.confirm()
    onCancel: controller.cancel()

    Text {
        objectName: "deleteNetworkContent"
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTrId("hub_exitCurrentNetworkContent")
        color: BaseColor.blactText
        font.pixelSize: 14
    }
}
