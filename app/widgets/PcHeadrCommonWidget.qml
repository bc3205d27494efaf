// The desktop window header, 44 high and as wide as the screen, with margins of 16: the
// leading view, a drag-to-move area over the rest, and the window buttons (minimise, and
// close, which the application turns into hiding to the tray).
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: header

    // The leading view; none: an empty 0 by 0 box.
    property Component leading: null

    width: ResponsiveScope.width
    height: 44

    // Pressing and dragging anywhere the leading view and the buttons leave moves the window.
    MouseArea {
        objectName: "windowDragArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: WindowManager.startDragging()
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16

        Loader {
            objectName: "headerLeading"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.leading
        }

        Row {
            objectName: "windowControls"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 28

            UIButton {
                objectName: "minimiseButton"
                boxWidth: 24
                boxHeight: 24
                style: UIButtonStyles.rowItemStyleValue("transparent")
                pressAction: () => WindowManager.minimize()
                contentItem: OxFontIcon {
                    objectName: "minimiseGlyph"
                    codePoint: 59040
                    family: "OxFontIcon"
                    size: 24
                    color: UIColor.labelIcon
                }
            }
            UIButton {
                objectName: "closeButton"
                boxWidth: 24
                boxHeight: 24
                style: UIButtonStyles.rowItemStyleValue("transparent", UIColor.dangerFont)
                pressAction: () => WindowManager.close()
                contentItem: OxFontIcon {
                    objectName: "closeGlyph"
                    codePoint: 59041
                    family: "OxFontIcon"
                    size: 24
                    color: UIColor.labelIcon
                }
            }
        }
    }
}
