// The About page's environment list, as a standard alert: the title "Select Environment",
// one row per offered environment with a check mark on the current one, and one
// "Cancel" button that only closes it. A row chooses its environment; a tap outside
// closes the list.
import QtQuick
import QtQuick.Shapes
import OxUiKit
import Lumvale

OxDialogPanel {
    id: dialog
    objectName: "environmentDialog"

    property QtObject controller
    // The About page's state.
    property QtObject logic

    Item { width: 1; height: 20 }
    Text {
        objectName: "environment_selection_dialog_title"
        x: 16
        width: parent.width - 32
        text: qsTrId("about_selectEnvTitle")
        horizontalAlignment: Text.AlignHCenter
        color: UIColor.primaryText
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    Item { width: 1; height: 8 }
    Repeater {
        model: dialog.logic ? dialog.logic.environmentOptions : []
        delegate: OxPressable {
            id: row
            required property var modelData
            objectName: "environment_option_" + modelData.name
            width: dialog.width
            height: 48
            keyboardStop: true
            // The panel clips a mark drawn outside the row.
            focusOutset: -4
            focusRadius: dialog.radius
            tapAction: () => dialog.logic.chooseEnvironment(row.modelData.name)
            Item {
                width: row.width
                height: row.height
                Text {
                    objectName: "environmentLabel_" + row.modelData.name
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    color: UIColor.primaryText
                    font.pixelSize: 16
                }
                Shape {
                    objectName: "environmentCheck_" + row.modelData.name
                    visible: dialog.logic.selectedEnvironment === row.modelData.name
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 12
                    ShapePath {
                        strokeColor: BaseColor.primary
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 1; startY: 6
                        PathLine { x: 6; y: 11 }
                        PathLine { x: 15; y: 1 }
                    }
                }
            }
        }
    }
    Item { width: 1; height: 8 }
    OxDialogButtons {
        objectName: "environmentDialogButtons"
        x: 16
        width: parent.width - 32
        showCancel: false
        confirmLabel: qsTrId("base_cancel")
        onConfirmed: AppNavigator.pop()
    }
    Item { width: 1; height: 16 }
}
