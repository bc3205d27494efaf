// The binding-code content: title, subtitle, the label row with the help link at its
// right, the eight cells and the one-line status tip (44 high): a spinner and
// "Loading..." while submitting, the lock's countdown in the error colour while
// locked, "Verification failed." after a refused code, otherwise nothing.
import QtQuick
import Lumvale

Column {
    id: section

    property QtObject logic
    property QtObject adapter
    readonly property bool locked: logic ? logic.inputLocked : false
    readonly property bool failed: logic ? logic.inputFailed : false

    spacing: 0

    // Keeps the keyboard off the cells until it comes back to them.
    function dropKeyboard() { cells.dropKeyboard() }

    Text {
        objectName: "binding-code-title"
        width: section.width
        text: qsTrId("binding_code_title")
        wrapMode: Text.Wrap
        color: BaseColor.blactText
        font.pixelSize: 28
        font.weight: Font.Bold
    }
    Item { width: 1; height: 8 }
    Text {
        objectName: "binding-code-subtitle"
        width: section.width
        text: qsTrId("binding_code_subtitle")
        wrapMode: Text.Wrap
        color: BaseColor.blactSubText
        font.pixelSize: 14
    }
    Item { width: 1; height: 32 }
    Item {
        width: section.width
        height: 24
        Text {
            objectName: "binding-code-label"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("binding_code_label")
            color: BaseColor.blactText
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        OxPressable {
            id: help
            objectName: "binding-code-helper-align"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: helpRow.implicitWidth
            height: 24
            keyboardStop: true
            focusRadius: 4
            // The keyboard leaves the cells for the help and comes back to them; one on
            // the link itself stays there, so closing the help gives it back here.
            tapAction: () => {
                if (section.adapter && !help.activeFocus) section.adapter.focusDropped()
                section.logic.showHelpSheet()
            }
            Row {
                id: helpRow
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(48, 48)
                    cache: false
                    source: "qrc:/asset/png/icons/question.png"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("binding_code_whereItIs")
                    color: BaseColor.primary
                    font.pixelSize: 14
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    BindingCodeInputRow {
        id: cells
        objectName: "binding-code-cells"
        width: section.width
        adapter: section.adapter
        locked: section.locked
        failed: section.failed && !(section.logic && section.logic.lockSecondsRemaining > 0)
    }
    Item {
        objectName: "binding-code-status"
        width: section.width
        height: 44
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            HalfRingSpinner {
                objectName: "binding-code-spinner"
                visible: section.logic ? section.logic.isSubmitting : false
                size: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "binding-code-status-text"
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool lockShown: section.logic ? section.logic.lockSecondsRemaining > 0 : false
                text: !section.logic ? ""
                      : section.logic.isSubmitting ? qsTrId("base_loading")
                      : lockShown ? qsTrId("connection_tryAgainInTime").replace("@time@", section.logic.formattedTime)
                      : section.failed ? qsTrId("connection_accessCodeError") : ""
                color: section.logic && section.logic.isSubmitting ? BaseColor.blactSubText : BaseColor.error
                font.pixelSize: 14
            }
        }
    }
}
