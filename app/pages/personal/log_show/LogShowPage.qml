// The log viewer: the kit's app bar titled "Logan" with the action "File Path" (its
// tooltip is the copy's path; a double click copies that path), over the copy's lines,
// one selectable text per line in the primary text colour, laid out as they scroll in.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "logShowPage"

    property QtObject controller
    // The controller goes with the route, before the page has slid out.
    readonly property string filePath: controller ? controller.logFilePath : ""

    color: UIColor.mainBg

    UIAppBar {
        id: bar
        objectName: "logShowBar"
        width: parent.width
        title: "Logan"
        canPop: AppNavigator.canPop
        scrollView: lines
        onBack: AppNavigator.back()

        Text {
            id: filePath
            objectName: "logShowFilePath"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            rightPadding: 16
            leftPadding: 8
            text: "File Path"
            color: UIColor.primaryText
            font.pixelSize: 15

            HoverHandler { id: hover }
            ToolTip.visible: hover.hovered && page.filePath !== ""
            ToolTip.text: page.filePath
            TapHandler {
                onDoubleTapped: page.controller.copyPath()
            }
        }
    }

    ListView {
        id: lines
        objectName: "logShowLines"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: page.controller ? page.controller.logLines : []
        delegate: TextEdit {
            objectName: "logShowLine"
            width: lines.width
            leftPadding: 12
            rightPadding: 12
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            text: modelData
            color: UIColor.primaryText
            font.pixelSize: 13
        }
    }
}
