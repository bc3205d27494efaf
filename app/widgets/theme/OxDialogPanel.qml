// The white panel of the application's dialogs: 300 wide, corner radius 10, centred in
// its route's area with at least 20 above and below; it takes the clicks on it, so
// only the barrier around it sees a click outside.
import QtQuick
import OxUiKit

Rectangle {
    default property alias content: column.data
    property alias spacing: column.spacing

    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    width: 300
    height: Math.min(column.implicitHeight, (parent ? parent.height : 0) - 40)
    radius: 10
    color: UIColor.itemBg
    clip: true

    MouseArea { anchors.fill: parent }

    Column {
        id: column
        width: parent.width
    }
}
