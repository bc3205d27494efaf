// The speed test's content, the same in the popup and on the page: a white card with
// the title (and, in the popup, the close icon), the status line, the transfer panel
// (the app on the left, the gateway device on the right, the rate and the latency
// between them) and "Test Again", enabled only while no test runs. The close icon and
// "Test Again" (while it can act) are Tab stops; Space, Enter or Return press them. Everything
// it shows comes from the controller of its content state.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: content
    objectName: "speedTestContent"

    property QtObject contentState: null
    property bool showCloseButton: false

    readonly property QtObject logic: contentState ? contentState.logic : null
    readonly property bool isTesting: logic ? logic.isTesting : false
    readonly property bool countingDown: isTesting && logic.measurementStarted && !logic.measurementFinished
    readonly property bool resultShown: logic ? !logic.isTesting && logic.errorText === "" && logic.speedText !== ""
                                              : false
    readonly property string statusText: !logic ? "" : logic.errorText !== "" ? logic.errorText : logic.finishedAtText
    readonly property string waitingText: countingDown
        ? qsTrId("speed_test_please_wait").replace("@seconds@", String(logic.remainingSeconds))
        : qsTrId("speed_test_wait_message")

    implicitWidth: 327
    implicitHeight: column.implicitHeight + 48
    radius: 16
    color: "white"

    // Taps on the card stay on it: only the barrier around it closes the popup.
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        x: 20
        y: 24
        width: parent.width - 40
        spacing: 16

        Item {
            objectName: "speedTestHeader"
            width: parent.width
            height: 24
            Text {
                objectName: "speedTestTitle"
                anchors.centerIn: parent
                text: qsTrId("speed_test_title")
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: BaseColor.blactText
            }
            // The pointer's close keeps its own area and look; the keys reach it here.
            OxPressable {
                id: closeControl
                objectName: "speedTestClose"
                visible: content.showCloseButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                feedbackOnly: true
                pressedOpacity: 1
                keyboardStop: true
                focusRadius: 4
                tapAction: () => { if (content.contentState) content.contentState.close() }
                Item {
                    width: 24
                    height: 24
                    OxFontIcon {
                        anchors.centerIn: parent
                        codePoint: 59041
                        family: "OxFontIcon"
                        size: 16
                        color: BaseColor.blactText
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: closeControl.tapAction()
                    }
                }
            }
        }

        SpeedTestStatusLine {
            objectName: "speedTestStatus"
            width: parent.width
            testing: content.isTesting
            text: content.isTesting ? content.waitingText : content.statusText
            isError: !content.isTesting && content.logic !== null && content.logic.errorText !== ""
        }

        Rectangle {
            objectName: "transferPanel"
            width: parent.width
            height: 112
            radius: 12
            color: "#fff5f7fa"

            Item {
                id: appEndpoint
                objectName: "appEndpoint"
                x: 12
                width: 64
                height: parent.height
                // A desktop monitor with the app's tray icon on its screen.
                Item {
                    objectName: "monitor"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 16
                    width: 44
                    height: 38
                    Rectangle {
                        id: screen
                        width: 44
                        height: 30
                        radius: 4
                        color: "white"
                        border.width: 2
                        border.color: BaseColor.blactText
                        Image {
                            objectName: "trayIcon"
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            source: "qrc:/asset/tray_icon/tray_icon.png"
                            fillMode: Image.PreserveAspectFit
                        }
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 30
                        width: 4
                        height: 5
                        color: BaseColor.blactText
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 35
                        width: 18
                        height: 3
                        radius: 1.5
                        color: BaseColor.blactText
                    }
                }
                EndpointLabel {
                    objectName: "appLabel"
                    text: "Lumvale"
                }
            }

            SpeedTestTransferLine {
                objectName: "transferLine"
                anchors.left: appEndpoint.right
                anchors.right: deviceEndpoint.left
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                height: implicitHeight
                resultShown: content.resultShown
                countingDown: content.countingDown
                progress: content.logic ? content.logic.progress : 0
                speedText: content.logic ? content.logic.speedText : ""
                latencyText: content.logic ? content.logic.latencyText : ""
            }

            Item {
                id: deviceEndpoint
                objectName: "deviceEndpoint"
                anchors.right: parent.right
                anchors.rightMargin: 12
                width: 64
                height: parent.height
                DeviceProductIcon {
                    objectName: "deviceIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 14
                    width: 48
                    height: 42
                    model: content.contentState ? content.contentState.deviceModel : undefined
                }
                EndpointLabel {
                    objectName: "deviceLabel"
                    text: "Vex Dongle"
                }
            }
        }

        KeyboardStopButton {
            objectName: "speedTestAgain"
            width: parent.width
            style: UIButtonStyles.primaryStyleValue()
            text: qsTrId("speed_test_again")
            pressAction: content.logic && !content.isTesting ? () => content.logic.runSpeedTestFromView() : null
        }
    }

    component EndpointLabel: Text {
        y: 62
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 12
        color: BaseColor.blactText
    }
}
