// A plain opaque page whose only content is the page background around the body. It is
// the same on every layout class.
import QtQuick
import Lumvale

Rectangle {
    default property alias body: background.child

    color: "white"

    PageBackground {
        id: background
        anchors.fill: parent
    }
}
