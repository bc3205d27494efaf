// A step of the code and account entry on the page scaffold: inside margins of 24 (60
// at the top), the title in the kit's primary title style, 16 below the tip, 16 below
// that the step's content; at the bottom the primary button over a spacer as tall as the
// on-screen keyboard less 44 (never negative) and 60 of space. The title, tip and button
// are named after the page: its name followed by "Title", "Tip" and `buttonName`.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: step

    property string title
    property string tip
    property alias buttonText: button.text
    property string buttonName
    property var buttonAction: null
    // The on-screen keyboard's height; none on the desktop.
    property real keyboardHeight: Qt.inputMethod.keyboardRectangle.height
    default property alias content: body.data

    BaseScaffold {
        anchors.fill: parent
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        y: 60
        spacing: 16

        Text {
            objectName: step.objectName + "Title"
            width: parent.width
            wrapMode: Text.Wrap
            text: step.title
            color: UITextStyles.primaryText17.color
            font.pixelSize: UITextStyles.primaryText17.size
            font.weight: UITextStyles.primaryText17.weight
        }
        UIRichTip {
            objectName: step.objectName + "Tip"
            width: parent.width
            autoText: step.tip
        }
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
        }
    }

    UIPrimaryButton {
        id: button
        objectName: step.buttonName
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60 + Math.max(0, step.keyboardHeight - 44)
        pressAction: step.buttonAction
    }
}
