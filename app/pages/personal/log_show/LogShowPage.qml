// The log viewer: the kit's app bar titled "Logan" with the action "File Path" (its
// tooltip is the copy's path; a double click copies that path), over the copy's lines,
// one selectable text per line in the primary text colour, laid out as they scroll in.
// The page holds the keyboard: Up, Down, Page Up, Page Down, Home and End scroll the
// lines, and "File Path" is a Tab stop while there is a path, where the path shows as
// its tooltip and Space, Enter or Return copy it as the double click does.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "logShowPage"

    property QtObject controller
    // The controller goes with the route, before the page has slid out.
    readonly property string filePath: controller ? controller.logFilePath : ""

    color: UIColor.mainBg
    focus: true
    Keys.onPressed: (event) => scrollKeys.keyPressed(event)

    ScrollKeys {
        id: scrollKeys
        view: lines
    }

    UIAppBar {
        id: bar
        objectName: "logShowBar"
        width: parent.width
        title: "Logan"
        canPop: AppNavigator.canPop
        scrollView: lines
        onBack: AppNavigator.back()

        // The double click is the label's own; the keys copy through the stop around it.
        TipPressable {
            id: filePathKeys
            objectName: "logShowFilePathKeys"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: filePath.implicitWidth
            height: filePath.implicitHeight
            feedbackOnly: true
            pressedOpacity: 1
            keyboardStop: page.filePath !== ""
            focusRadius: 4
            focusOutset: textFocusOutset
            tapAction: () => page.controller.copyPath()
            tooltip: page.filePath
            // A click opens nothing over it (the double click copies in place): the tip stays.
            pressPutsTipAway: false
            // Below the bar the log's top line begins.
            tipBeside: true

            Text {
                id: filePath
                objectName: "logShowFilePath"
                rightPadding: 16
                leftPadding: 8
                text: "File Path"
                color: UIColor.primaryText
                font.pixelSize: 15

                // The keys' path, so that both copy and show the same.
                TapHandler {
                    onDoubleTapped: filePathKeys.tapAction()
                }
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
