// The reveal toggle of a password input: a 40 × 40 area with a 20-pixel eye, open
// ("pw_show") while `revealed`, closed ("pw_hide") otherwise; a tap, or Space or Enter
// once Tab has reached it, runs `tapAction`.
// Its icon is named after the toggle: objectName + "Icon".
import QtQuick
import Lumvale

OxPressable {
    id: eye

    property bool revealed: false

    width: 40
    height: 40
    // A Tab stop after its field; the ring runs along its edges, clear of the field's.
    keyboardStop: true
    focusRadius: 8
    focusOutset: 0

    Image {
        objectName: eye.objectName + "Icon"
        anchors.centerIn: parent
        width: 20
        height: 20
        sourceSize: Qt.size(40, 40)
        cache: false
        source: eye.revealed ? "qrc:/asset/png/icons/pw_show.png" : "qrc:/asset/png/icons/pw_hide.png"
    }
}
