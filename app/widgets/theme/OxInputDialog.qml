// The frame of a dialog that holds an input: the bold title, 10 below it the caller's
// input area (its children) in a scrolling column, and the row of cancel and confirm
// buttons. The buttons close nothing: `confirm` and `cancel` tell the caller, which
// decides whether, and with which value, to close its route.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

OxDialogPanel {
    id: dialog
    objectName: "inputDialog"

    property string title
    // Translation keys of the buttons' labels; a text that is no key shows as it is.
    property string confirmText: "base_confirm"
    property string cancelText: "base_cancel"
    property bool showCancel: true
    default property alias inputArea: area.data
    signal confirm()
    signal cancel()

    Item { width: 1; height: 20 }
    Text {
        objectName: "inputTitle"
        x: 16
        width: parent.width - 32
        text: dialog.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: UIColor.primaryText
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    Item { width: 1; height: 10 }
    ScrollView {
        id: scroll
        objectName: "inputScroll"
        x: 16
        width: parent.width - 32
        // The room the window leaves for the input area.
        height: Math.min(area.implicitHeight, Math.max(0, (dialog.parent ? dialog.parent.height : 0) - 40 - 20 - 26 - 10 - 16 - 44 - 16))
        contentWidth: availableWidth
        Column {
            id: area
            width: scroll.availableWidth
        }
    }
    Item { width: 1; height: 16 }
    OxDialogButtons {
        objectName: "buttons"
        x: 16
        width: parent.width - 32
        showCancel: dialog.showCancel
        cancelLabel: qsTrId(dialog.cancelText)
        confirmLabel: qsTrId(dialog.confirmText)
        onCancelled: dialog.cancel()
        onConfirmed: dialog.confirm()
    }
    Item { width: 1; height: 16 }
}
