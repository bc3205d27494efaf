// The "Visible on LAN" switch: a track 51 wide with a white circular thumb of 23; on,
// the thumb sits at the right on the accent colour, off at the left on a translucent
// grey, sliding in 180 ms (ease-out). While a change runs (`updating`) it fades to 0.55
// in 160 ms and ignores taps and keys; otherwise a tap anywhere on it asks for the
// opposite position, and so do Space, Enter and Return on it as a Tab stop. The keyboard
// stays on it while the change runs, though it is no stop then. One button for
// accessibility, labelled "Visible on LAN", with its toggled state.
import QtQuick
import Lumvale

OxPressable {
    id: control
    objectName: "advanced-settings-hide-on-lan-switch"

    property bool checked: false
    property bool updating: false
    signal changed(bool turnedOn)

    readonly property real thumbInset: (height - 23) / 2

    width: 51
    height: 31
    pressedOpacity: 1
    keyboardStop: true
    focusRadius: height / 2
    tapAction: updating ? null : () => control.changed(!control.checked)
    opacity: updating ? 0.55 : 1
    Behavior on opacity { NumberAnimation { duration: 160 } }

    Accessible.role: Accessible.Button
    Accessible.name: qsTrId("advanced_settings_visible_on_lan")
    Accessible.checkable: true
    Accessible.checked: control.checked

    Rectangle {
        objectName: "accessModeSwitchTrack"
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? BaseColor.primary : "#29787880"
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    Rectangle {
        objectName: "advanced-settings-switch-thumb"
        width: 23
        height: 23
        radius: 11.5
        y: control.thumbInset
        x: control.checked ? control.width - width - control.thumbInset : control.thumbInset
        color: "white"
        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    }
}
