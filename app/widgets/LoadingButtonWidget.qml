// A full-width flat button that shows a spinner beside its label while its action runs
// and ignores a press within `debounce` ms of the last one it accepted (on ViewClock).
// Without `pressAction`, or while `isLoading`, it is disabled. It is a stop of the Tab
// chain: reached by the keyboard it shows a ring around it and scrolls into view, and
// Space, Enter or Return press it. The keyboard given back to it (a dialog over its page
// closed) shows the ring again; a focus that a click gave it shows none.
import QtQuick
import QtQuick.Templates as T
import Lumvale

T.AbstractButton {
    id: button

    property var pressAction: null
    property bool isLoading: false
    property string buttonKey
    property real radius: 12
    property color backgroundColor: "#ff5271ec"
    property color disabledBackgroundColor: Qt.rgba(0x52 / 255, 0x71 / 255, 0xec / 255, 0.45)
    property color textColor: "white"
    property real fontSize: 16
    property int fontWeight: Font.Bold
    property real loadingSize: 20
    property real loadingStrokeWidth: 2
    property color loadingColor: "white"
    property int debounce: 500
    // The time of the last accepted press; a new button has none.
    property real lastPress: NaN

    objectName: buttonKey
    implicitWidth: parent ? parent.width : 0
    implicitHeight: 48
    enabled: !isLoading && typeof pressAction === "function"
    padding: 0
    font.pixelSize: fontSize
    font.weight: fontWeight

    // How the focus came last, kept across a focus given back, which tells no way.
    property bool _keyboardReached: false
    onFocusReasonChanged: {
        if (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason
                || focusReason === Qt.ShortcutFocusReason) _keyboardReached = true
        else if (focusReason !== Qt.OtherFocusReason && focusReason !== Qt.ActiveWindowFocusReason) _keyboardReached = false
    }

    FocusReveal { target: button }
    // Space is the button's own key; Enter and Return click it the same way.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    onClicked: {
        const now = ViewClock.monotonicMs()
        if (!isNaN(lastPress) && now - lastPress < debounce) return
        lastPress = now
        pressAction()
    }

    background: Rectangle {
        objectName: "buttonBackground"
        radius: button.radius
        color: !button.enabled ? button.disabledBackgroundColor
             : button.down ? Qt.tint(button.backgroundColor, Qt.rgba(0, 0, 0, 0.12)) : button.backgroundColor
        KeyboardFocusRing {
            visible: button.activeFocus && button._keyboardReached
            cornerRadius: button.radius
        }
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 12
            HalfRingSpinner {
                objectName: "buttonSpinner"
                visible: button.isLoading
                anchors.verticalCenter: parent.verticalCenter
                size: button.loadingSize
                strokeWidth: button.loadingStrokeWidth
                color: button.loadingColor
            }
            Text {
                objectName: "buttonLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.textColor
            }
        }
    }
}
