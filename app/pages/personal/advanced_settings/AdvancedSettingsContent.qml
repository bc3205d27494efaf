// The advanced-settings screen: the window header, the top bar with its back button,
// then, at most 504 wide on a plain light background, the title "Advanced Settings" on
// one line and the access-mode card.
import QtQuick
import Lumvale

Rectangle {
    id: content

    property bool isInternetOnly: false
    property bool isUpdating: false
    // The switch turned to `turnedOn`.
    signal changed(bool turnedOn)
    signal infoRequested()

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        objectName: "advancedSettingsHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "advancedSettingsTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Column {
        id: column
        objectName: "advancedSettingsColumn"
        anchors.top: navigation.bottom
        width: Math.min(504, content.width)
        x: (content.width - width) / 2
        leftPadding: 16
        rightPadding: 16
        spacing: 16
        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: "advanced-settings-page-title"
            width: column.innerWidth
            text: qsTrId("advanced_settings_title")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: BaseColor.blactText
            font.pixelSize: 24
            font.weight: Font.Bold
        }

        AccessModeCard {
            width: column.innerWidth
            isInternetOnly: content.isInternetOnly
            isUpdating: content.isUpdating
            onChanged: (turnedOn) => content.changed(turnedOn)
            onInfoRequested: content.infoRequested()
        }
    }
}
