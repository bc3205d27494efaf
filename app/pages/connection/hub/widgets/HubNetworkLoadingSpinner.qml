// The network card's small spinner: a third of a ring turning once a second while it is
// on screen. Its clock lives with the item: it is made when the spinner is put on screen
// and goes with it.
import QtQuick
import OxUiKit

Image {
    id: spinner
    width: 16
    height: 16
    sourceSize: Qt.size(32, 32)
    source: "qrc:/asset/svg/spinner_third_light.svg"

    NumberAnimation on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.OnScreen.shown
    }
}
