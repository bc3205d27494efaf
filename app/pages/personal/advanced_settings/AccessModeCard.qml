// The access-mode card: the label "Access Mode", a row with "Visible on LAN", its
// information button and the switch at the right end, and below it what the current
// position does. The information button and the switch are Tab stops in that order.
import QtQuick
import QtQuick.Controls
import Lumvale

Rectangle {
    id: card
    objectName: "advanced-settings-access-mode-card"

    property bool isInternetOnly: false
    property bool isUpdating: false
    signal changed(bool turnedOn)
    signal infoRequested()

    height: cardColumn.implicitHeight
    radius: 16
    color: "white"

    Column {
        id: cardColumn
        width: parent.width
        padding: 16
        spacing: 12
        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: "accessModeTitle"
            text: qsTrId("access_mode_title")
            textFormat: Text.PlainText
            color: BaseColor.blactSubText
            font.pixelSize: 14
        }

        Item {
            width: cardColumn.innerWidth
            height: Math.max(lanSwitch.height, lanLabel.implicitHeight)

            Row {
                anchors.left: parent.left
                anchors.right: lanSwitch.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                Text {
                    id: lanLabel
                    objectName: "accessModeVisibleOnLan"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - info.width - parent.spacing)
                    text: qsTrId("advanced_settings_visible_on_lan")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                TipPressable {
                    id: info
                    objectName: "advanced-settings-lan-info"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    keyboardStop: true
                    focusRadius: width / 2
                    // The ring runs round the icon 3 px outside its box: 4 px clear of the
                    // icon's letter and 3 px of the label's, 6 px to the left.
                    focusOutset: 3
                    tapAction: () => card.infoRequested()
                    tooltip: qsTrId("advanced_settings_visible_on_lan")
                    Rectangle {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 9
                        color: "transparent"
                        border.color: BaseColor.blactSubText
                        border.width: 1.5
                        Text {
                            anchors.centerIn: parent
                            text: "i"
                            color: BaseColor.blactSubText
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                    }
                }
            }

            AccessModeSwitch {
                id: lanSwitch
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: card.isInternetOnly
                updating: card.isUpdating
                onChanged: (turnedOn) => card.changed(turnedOn)
            }
        }

        Text {
            objectName: "accessModeDescription"
            width: cardColumn.innerWidth
            text: qsTrId(card.isInternetOnly ? "advanced_settings_hide_on_lan_enabled_desc"
                                             : "advanced_settings_hide_on_lan_disabled_desc")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: BaseColor.blactSubText
            font.pixelSize: 13
        }
    }
}
