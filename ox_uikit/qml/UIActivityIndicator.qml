// The kit's spinner: eight ticks whose brightest one goes round once a second while
// `animating` and on screen (a hidden spinner draws no frames). White in the light theme, `darkColor` in the dark one.
import QtQuick
import OxUiKit

ActivityIndicatorTicks {
    id: indicator

    property bool animating: true
    property color color: "white"
    property color darkColor: "#ffebebf5"
    // The surrounding brightness: the application binds it to its theme.
    property bool dark: false

    radius: 26
    implicitWidth: 2 * radius
    implicitHeight: 2 * radius
    tickColor: dark ? darkColor : color

    NumberAnimation on value {
        from: 0
        to: 1
        duration: 1000
        loops: Animation.Infinite
        running: indicator.animating && indicator.OnScreen.shown
    }
}
