// The DNS-leak dialog's body: a white card with the header, then by the controller's
// values the test running (text and radar), a failure panel, the verdict with its way
// into the details, or the finished time with the resolver list; under all but a
// failure "Test Again" and the geolocation credit. It reads the controller only
// through its properties; its one state of its own is `showDetails`.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: content

    // The dialog's route state (DnsLeakTestDialogState).
    property QtObject dialogState: null
    // Shows a whole host name: (text, item under which it shows).
    property var showHostTip: null
    // Whether the user opened the details of a verdict.
    property bool showDetails: false

    // The controller's phases (DnsLeakTestPhase).
    readonly property int phaseTesting: 0
    readonly property int phaseEmpty: 3

    readonly property QtObject logic: dialogState ? dialogState.logic : null
    readonly property bool testing: logic ? logic.phase === phaseTesting : false
    readonly property bool failed: logic ? logic.hasFailure : false
    readonly property bool summary: logic !== null && !testing && !failed && logic.verdictEvaluated
                                    && (logic.verdict === "safe" || logic.verdict === "leaked") && !showDetails
    readonly property bool detailsOpen: showDetails && !testing && !failed

    function runAgain() {
        if (showDetails) showDetails = false
        if (dialogState) dialogState.runAgain()
    }

    implicitWidth: 327
    implicitHeight: column.implicitHeight + 48
    radius: 16
    color: "white"
    clip: true

    // Taps on the card stay on it: only the barrier around it closes the popup.
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        x: 20
        y: 24
        width: parent.width - 40
        spacing: 16

        // ---- header ----
        Item {
            objectName: "dnsLeakHeader"
            width: parent.width
            height: 24
            OxPressable {
                objectName: "dns_leak_details_back"
                visible: content.detailsOpen
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                tapAction: () => { content.showDetails = false }
                OxFontIcon {
                    anchors.centerIn: parent
                    codePoint: 0xE6E1
                    family: "UIKitFontIcon"
                    size: 18
                    color: BaseColor.blactText
                }
            }
            Text {
                objectName: "dnsLeakTitle"
                anchors.centerIn: parent
                text: content.detailsOpen ? qsTrId("dns_leak_test_details") : qsTrId("dns_leak_test_title")
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: BaseColor.blactText
            }
            OxPressable {
                objectName: "dnsLeakClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                tapAction: () => { if (content.dialogState) content.dialogState.close() }
                OxFontIcon {
                    anchors.centerIn: parent
                    codePoint: 59041
                    family: "OxFontIcon"
                    size: 16
                    color: BaseColor.blactText
                }
            }
        }

        // ---- testing ----
        Column {
            objectName: "dnsLeakTestingBody"
            visible: content.testing
            width: parent.width
            spacing: 16
            AnimatedEllipsisSuffixText {
                objectName: "dnsLeakTestingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("dns_leak_test_testing")
                interval: 500
                style: ({ color: BaseColor.blactText, size: 14, weight: Font.Normal })
                Accessible.name: text + "..."
            }
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: content.testing
                sourceComponent: DnsLeakRadarAnimation {}
            }
        }

        // ---- failed ----
        StatusFeedbackWidget {
            objectName: "dnsLeakFailure"
            visible: content.failed
            width: parent.width
            height: 340
            color: "white"
            image: !content.logic ? "" : content.logic.phase === content.phaseEmpty
                                         ? "qrc:/asset/svg/feedback_no_data.svg"
                                         : "qrc:/asset/svg/feedback_network_error.svg"
            imageWidth: 140
            imageHeight: 140
            title: content.logic ? content.logic.failureTitle : ""
            titleColor: BaseColor.blactText
            titleFont: Qt.font({ pixelSize: 16, weight: Font.Bold })
            subtitle: content.logic && content.logic.failureDetail !== "" ? content.logic.failureDetail : undefined
            showButton: true
            buttonText: qsTrId("dns_leak_test_try_again")
            pressAction: () => content.runAgain()
        }

        // ---- a result ----
        Text {
            objectName: "dnsLeakFinishedAt"
            visible: !content.testing && !content.failed && text !== ""
            width: parent.width
            text: content.logic ? content.logic.finishedAtText : ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: content.summary ? 12 : 14
            color: BaseColor.blactSubText
        }

        Rectangle {
            objectName: "dns_leak_comparison_result"
            readonly property bool leaked: content.logic ? content.logic.verdict === "leaked" : false
            visible: content.summary
            width: parent.width
            height: 248
            radius: 12
            color: leaked ? "#fffffcf0" : "#ffe6fff8"
            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 16
                Image {
                    objectName: parent.parent.leaked ? "dns_leak_warning_icon" : "dns_leak_success_icon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    sourceSize: Qt.size(128, 128)
                    source: parent.parent.leaked ? "qrc:/asset/svg/dns_leak_warning.svg"
                                                 : "qrc:/asset/svg/dns_leak_success.svg"
                }
                Text {
                    objectName: "dnsLeakVerdictText"
                    width: parent.width
                    text: parent.parent.leaked ? qsTrId("dns_leak_test_leak_found") : qsTrId("dns_leak_test_no_leak")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: parent.parent.leaked ? "#fff5a623" : "#ff00c8b5"
                }
            }
        }

        Item {
            visible: content.summary
            width: parent.width
            height: 24
            OxPressable {
                objectName: "dns_leak_details_link"
                anchors.right: parent.right
                width: detailsRow.implicitWidth
                height: parent.height
                tapAction: () => { content.showDetails = true }
                Row {
                    id: detailsRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "dnsLeakDetailsText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("dns_leak_test_details")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: BaseColor.primary
                    }
                    OxFontIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        codePoint: 0xE6E2
                        family: "UIKitFontIcon"
                        size: 14
                        color: BaseColor.primary
                    }
                }
            }
        }

        Rectangle {
            objectName: "dnsLeakResolverList"
            visible: !content.testing && !content.failed && !content.summary
            width: parent.width
            height: 260
            radius: 12
            color: BaseColor.paleGrey
            Flickable {
                objectName: "dnsLeakResolverScroll"
                anchors.fill: parent
                anchors.margins: 12
                contentWidth: width
                contentHeight: rows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Column {
                    id: rows
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: content.logic ? content.logic.resolvers : []
                        DnsLeakResolverRow {
                            objectName: "dnsLeakResolver" + index
                            width: rows.width
                            info: modelData
                            // Every row carries the overall verdict's label.
                            leakLabel: content.logic.verdictEvaluated ? content.logic.hasDnsLeak : undefined
                            showHostTip: content.showHostTip
                        }
                    }
                }
            }
        }

        OxPressable {
            objectName: "dns_leak_meaning_link"
            visible: !content.testing && !content.failed && !content.summary
                     && content.logic !== null && content.logic.verdictEvaluated
            width: parent.width
            height: 40
            tapAction: () => { if (content.dialogState) content.dialogState.showMeaning() }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: BaseColor.primaryTint
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        sourceSize: Qt.size(32, 32)
                        source: "qrc:/asset/svg/dns_leak_info.svg"
                    }
                    Text {
                        objectName: "dnsLeakMeaningText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("dns_leak_test_meaning")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.underline: true
                        color: BaseColor.primary
                    }
                }
            }
        }

        // ---- under all but a failure ----
        UIPrimaryButton {
            objectName: "dnsLeakTestAgain"
            visible: !content.failed
            width: parent.width
            text: qsTrId("dns_leak_test_again")
            pressAction: content.logic && !content.testing ? () => content.runAgain() : null
        }
        Text {
            objectName: "dnsLeakAttribution"
            visible: !content.failed
            width: parent.width
            text: qsTrId("dns_leak_test_dbip_attribution")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: BaseColor.blactSubText65
        }
    }
}
