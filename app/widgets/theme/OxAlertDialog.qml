// The view of an alert or notice dialog route: the bold title, the body when there is
// one (scrolling when long) and the row of buttons.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

OxDialogPanel {
    id: dialog
    objectName: "dialogPanel"

    property QtObject controller
    readonly property bool notice: controller?.notice ?? false

    Item { width: 1; height: 20 }
    Text {
        objectName: "title"
        x: 16
        width: parent.width - 32
        text: dialog.controller?.title ?? ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: UIColor.primaryText
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    // The body scrolls in a view that clips: it keeps the rings' room around the text
    // (above its first line, below its last, beside its lines' ends), taken from the gaps
    // and margins around it, so that the ring of a link on any edge of the text shows
    // whole and the text stays where it was.
    readonly property real ringRoom: linkStops.ringReach
    readonly property real ringRoomAbove: linkStops.roomAbove
    readonly property real ringRoomBelow: linkStops.roomBelow
    Item { width: 1; height: 12 - dialog.ringRoomAbove; visible: body.visible }
    ScrollView {
        id: body
        objectName: "body"
        visible: dialog.controller?.hasBody ?? false
        x: 16 - dialog.ringRoom
        width: parent.width - 32 + 2 * dialog.ringRoom
        // The room the window leaves for the body.
        height: Math.min(bodyText.implicitHeight, Math.max(0, (dialog.parent ? dialog.parent.height : 0) - 40 - 20 - 12 - 40 - 16 - 44 - 16))
                + dialog.ringRoomAbove + dialog.ringRoomBelow
        contentWidth: availableWidth
        contentHeight: bodyText.implicitHeight + dialog.ringRoomAbove + dialog.ringRoomBelow
        Text {
            id: bodyText
            objectName: "bodyText"
            x: dialog.ringRoom
            y: dialog.ringRoomAbove
            width: body.availableWidth - 2 * dialog.ringRoom
            text: dialog.controller?.richBody ? dialog.controller.contentSpan : (dialog.controller?.contentText ?? "")
            textFormat: dialog.controller?.richBody ? Text.RichText : Text.PlainText
            onLinkActivated: (link) => dialog.controller.activateLink(link)
            InlineLinkStops { id: linkStops }
            horizontalAlignment: dialog.controller?.contentTextAlign ?? Text.AlignHCenter
            wrapMode: Text.Wrap
            color: UIColor.secondaryText
            font.pixelSize: 15
            // Lines of 1.5 × the size.
            lineHeightMode: Text.FixedHeight
            lineHeight: 22.5
        }
    }
    Item { width: 1; height: body.visible ? 16 - dialog.ringRoomBelow : 8 }
    OxDialogButtons {
        objectName: "buttons"
        x: 16
        width: parent.width - 32
        implicitHeight: dialog.notice ? 48 : 44
        buttonHeight: dialog.notice ? 44 : 36
        showCancel: dialog.controller?.showCancel ?? false
        cancelLabel: qsTrId(dialog.controller?.cancelText ?? "")
        confirmLabel: qsTrId(dialog.controller?.confirmText ?? "")
        confirmColor: dialog.controller?.confirmColor ?? "#ff5271ec"
        onCancelled: dialog.controller.cancel()
        onConfirmed: dialog.controller.confirm()
    }
    Item { width: 1; height: 16 }
}
