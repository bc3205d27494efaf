// The desktop header of a side page: a drag-to-move area holding an app bar on
// 0xFFF5FAFD whose leading close glyph goes back one route, titled "scan_joinNetworkTitle".
// No scroll view feeds the bar, so it keeps its unscrolled look (no shadow).
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: sideHeader

    width: parent ? parent.width : 0
    implicitHeight: bar.implicitHeight

    MouseArea {
        objectName: "windowDragArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: WindowManager.startDragging()
    }

    UIAppBar {
        id: bar
        objectName: "sideHeaderBar"
        width: parent.width
        backgroundColor: "#fff5fafd"
        title: qsTrId("scan_joinNetworkTitle")
        scrollView: null
        leading: Component {
            UIAppbarItem {
                objectName: "sideHeaderClose"
                boxWidth: 36
                pressAction: () => AppNavigator.pop()
                contentItem: OxFontIcon {
                    codePoint: 59041
                    family: "OxFontIcon"
                    size: 16
                    color: UIColor.labelIcon
                }
            }
        }
    }
}
