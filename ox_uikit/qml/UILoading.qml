// A loading panel: the activity indicator centred across the available width, in a
// column only as high as the indicator.
import QtQuick
import OxUiKit

Item {
    id: loading

    property real size: 26
    property color color: "white"
    property color darkColor: "#ffebebf5"
    property bool dark: false

    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    UIActivityIndicator {
        id: indicator
        objectName: "indicator"
        anchors.horizontalCenter: parent.horizontalCenter
        radius: loading.size
        color: loading.color
        darkColor: loading.darkColor
        dark: loading.dark
    }
}
