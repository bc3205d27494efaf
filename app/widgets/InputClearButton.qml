// A 40 × 40 clear button: a close icon (20, 0xFF999999) that runs `tapAction`.
import QtQuick
import OxUiKit
import Lumvale

OxPressable {
    id: button

    width: 40
    height: 40
    Accessible.role: Accessible.Button
    Accessible.name: "clear"

    OxFontIcon {
        anchors.centerIn: parent
        codePoint: 0xE6A1
        family: "OxFontIcon"
        size: 20
        color: "#ff999999"
    }
}
