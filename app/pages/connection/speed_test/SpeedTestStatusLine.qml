// The speed test's status line, centred: while testing, the waiting text with its
// dots (the countdown, else "In progress"); otherwise the status text, red for a
// failure. Each change of what it says cross-fades in 220 ms: the line shown before
// fades out over the new one.
import QtQuick
import Lumvale

Item {
    id: line

    property bool testing: false
    property string text: ""
    property bool isError: false
    // Told apart by this rather than by the text alone, so each second of the countdown fades.
    readonly property string key: (testing ? "wait:" : (isError ? "error:" : "status:")) + text

    implicitHeight: 22

    onKeyChanged: {
        previous.shownTesting = _shownTesting
        previous.shownText = _shownText
        previous.shownError = _shownError
        _shownTesting = testing
        _shownText = text
        _shownError = isError
        previous.opacity = 1
        current.opacity = 0
        fade.restart()
    }

    // What the current slot shows: set on each change of the key, so that the line
    // shown before is still known when the key changes.
    property bool _shownTesting: false
    property string _shownText: ""
    property bool _shownError: false

    Component.onCompleted: {
        _shownTesting = testing
        _shownText = text
        _shownError = isError
    }

    component Slot: Item {
        property bool shownTesting: false
        property string shownText: ""
        property bool shownError: false
        anchors.fill: parent

        AnimatedEllipsisSuffixText {
            objectName: "waitingText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            visible: parent.shownTesting
            text: parent.shownText
            interval: 400
            style: ({ color: BaseColor.blactSubText, size: 14, weight: Font.Normal })
            Accessible.name: parent.shownText + "..."
        }
        Text {
            objectName: "statusText"
            anchors.fill: parent
            visible: !parent.shownTesting
            text: parent.shownText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 14
            color: parent.shownError ? BaseColor.error : BaseColor.blactSubText
        }
    }

    Slot {
        id: previous
        objectName: "previousStatus"
        opacity: 0
    }
    Slot {
        id: current
        objectName: "currentStatus"
        shownTesting: line._shownTesting
        shownText: line._shownText
        shownError: line._shownError
    }

    ParallelAnimation {
        id: fade
        NumberAnimation { target: previous; property: "opacity"; to: 0; duration: 220 }
        NumberAnimation { target: current; property: "opacity"; to: 1; duration: 220 }
    }
}
