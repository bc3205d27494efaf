// The feedback-serial page: the window header, the top bar with its back button and the
// title "Report an Issue", then a centred column at most 480 wide. Without network only
// "Issue feedback is only available while connected"; otherwise the description, the
// serial (label, large bold spaced selectable letters, "Copied to clipboard") once one
// exists, the error in red, and the button that makes a serial, busy while it runs.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "feedbackReportPage"

    property QtObject controller
    // The controller goes with the route while the page still slides out: what the
    // page shows reads these, which keep to plain values once it is gone.
    readonly property bool canSubmit: controller ? controller.canSubmit : false
    readonly property string serialNumber: controller ? controller.serialNumber : ""
    readonly property string errorMessage: controller ? controller.errorMessage : ""
    readonly property bool isSubmitting: controller ? controller.isSubmitting : false

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        objectName: "feedbackHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "feedbackTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        title: qsTrId("feedback_title")
    }

    Column {
        id: column
        objectName: "feedbackColumn"
        anchors.top: navigation.bottom
        anchors.topMargin: 24
        width: Math.min(480, page.width - 32)
        x: (page.width - width) / 2
        spacing: 16

        Text {
            objectName: "feedbackRequireConnected"
            visible: !page.canSubmit
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("feedback_require_connected")
            color: BaseColor.blactSubText
            font.pixelSize: 15
        }
        Text {
            objectName: "feedbackDescription"
            visible: page.canSubmit
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTrId("feedback_description")
            color: BaseColor.blactSubText
            font.pixelSize: 15
        }
        Column {
            objectName: "feedbackSerial"
            visible: page.canSubmit && page.serialNumber !== ""
            width: parent.width
            spacing: 8
            Text {
                objectName: "feedbackSerialLabel"
                text: qsTrId("feedback_serial_label")
                color: BaseColor.blactText
                font.pixelSize: 14
            }
            TextEdit {
                objectName: "feedbackSerialNumber"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: page.serialNumber
                color: BaseColor.blactText
                font.pixelSize: 28
                font.weight: Font.Bold
                font.letterSpacing: 4
            }
            Text {
                objectName: "feedbackSerialCopied"
                text: qsTrId("feedback_serial_copied")
                color: BaseColor.success
                font.pixelSize: 13
            }
        }
        Text {
            objectName: "feedbackError"
            visible: page.canSubmit && page.errorMessage !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: page.errorMessage
            color: BaseColor.error
            font.pixelSize: 14
        }
        LoadingButtonWidget {
            objectName: "feedbackSubmit"
            visible: page.canSubmit
            width: parent.width
            height: 48
            text: page.serialNumber !== "" ? qsTrId("feedback_regenerate") : qsTrId("feedback_submit")
            isLoading: page.isSubmitting
            pressAction: () => page.controller && page.controller.submitFeedback()
        }
    }
}
