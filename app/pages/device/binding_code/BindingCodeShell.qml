// The binding-code page's frame: the window header and the top bar whose back button
// leaves through `backAction`; below, on a wide window a centred column 375 wide, on a
// narrow one a scrolling column with 32 on either side and 40 above.
import QtQuick
import Lumvale

Rectangle {
    id: shell

    property bool wide: width >= 600
    property var backAction: null
    default property alias content: column.data

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        objectName: "binding-code-header"
        anchors.top: parent.top
        anchors.left: parent.left
    }
    TopNavigationWidgt {
        id: navigation
        objectName: "binding-code-top-bar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        backAction: shell.backAction
    }
    Flickable {
        objectName: "binding-code-scroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + column.y
        boundsBehavior: Flickable.StopAtBounds
        interactive: !shell.wide
        clip: true
        Column {
            id: column
            objectName: "binding-code-column"
            width: shell.wide ? 375 : Math.max(0, shell.width - 64)
            x: shell.wide ? (shell.width - 375) / 2 : 32
            y: shell.wide ? 24 : 40
        }
    }
}
