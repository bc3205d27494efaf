// A dialog's row of buttons: the optional cancel button (dark text, light grey border),
// a gap of 12 and the confirm button (white on `confirmColor`), sharing the width; the
// confirm button alone fills the row. Each dims while pressed, and each is a stop of the
// Tab chain that Space, Enter or Return press.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: buttons

    property bool showCancel: true
    property string cancelLabel
    property string confirmLabel
    property color confirmColor: "#ff5271ec"
    property real buttonHeight: 36
    property real labelSize: 17
    signal cancelled()
    signal confirmed()

    implicitHeight: 44

    Row {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 12
        readonly property real buttonWidth: buttons.showCancel ? (width - spacing) / 2 : width

        OxPressable {
            visible: buttons.showCancel
            feedbackOnly: true
            keyboardStop: true
            focusRadius: cancel.look.radius
            tapAction: cancel.pressAction
            width: parent.buttonWidth
            height: buttons.buttonHeight
            UIButton {
                id: cancel
                objectName: "cancelButton"
                width: parent.width
                boxHeight: buttons.buttonHeight
                text: buttons.cancelLabel
                style: VantoButtonStyle.secondaryStyleValue(buttons.labelSize, "#ffe5e6eb", buttons.buttonHeight, parent.width)
                pressAction: () => buttons.cancelled()
            }
        }
        OxPressable {
            feedbackOnly: true
            keyboardStop: true
            focusRadius: confirm.look.radius
            tapAction: confirm.pressAction
            width: parent.buttonWidth
            height: buttons.buttonHeight
            UIButton {
                id: confirm
                objectName: "confirmButton"
                width: parent.width
                boxHeight: buttons.buttonHeight
                text: buttons.confirmLabel
                style: VantoButtonStyle.primaryStyleValue(buttons.confirmColor, buttons.labelSize, buttons.buttonHeight, parent.width)
                pressAction: () => buttons.confirmed()
            }
        }
    }
}
