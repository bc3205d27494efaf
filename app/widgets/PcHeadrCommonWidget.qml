// The desktop window header, 44 high and as wide as the screen, with margins of 16: the
// leading view, a drag-to-move area over the rest, and the window buttons (minimise, and
// close, which the application turns into hiding to the tray). The window has no system
// title bar whose keys could stand in for the buttons, so they are Tab stops, after the
// leading view and before the page's own stops as the header comes first.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: header

    // A window button, 24 by 24. Its glyph fills the box, so its keyboard ring stands off
    // as a link's does, clear of the glyph.
    component WindowButton: KeyboardStopButton {
        boxWidth: 24
        boxHeight: 24
        focusOutset: 6
    }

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

            WindowButton {
                objectName: "windowMinimise"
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
            WindowButton {
                objectName: "windowClose"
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
