// Its content moved in by `inset`; with a `maxWidth`, at most that wide, at the top
// centre of the space it gets. Without one only the inset moves the content.
import QtQuick

Item {
    id: responsive

    property real maxWidth: NaN
    // {left, top, right, bottom}; none: no inset.
    property var inset
    default property alias content: box.data

    Item {
        id: frame
        objectName: "frame"
        width: isNaN(responsive.maxWidth) ? responsive.width : Math.min(responsive.maxWidth, responsive.width)
        height: responsive.height
        x: (responsive.width - width) / 2

        Item {
            id: box
            objectName: "box"
            anchors.fill: parent
            anchors.leftMargin: responsive.inset ? responsive.inset.left : 0
            anchors.topMargin: responsive.inset ? responsive.inset.top : 0
            anchors.rightMargin: responsive.inset ? responsive.inset.right : 0
            anchors.bottomMargin: responsive.inset ? responsive.inset.bottom : 0
        }
    }
}
