// The settings page: the window header, the top bar with its back button, then a column
// at most 560 wide with the title "Settings", the label "Language", a field 48 high
// that shows the current language's name with a drop-down arrow and opens the language
// dialog, and a full-width "Save" button without an action: a choice applies at once.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "settingsPage"

    property QtObject controller

    color: BaseColor.pageBackground

    PcHeadrCommonWidget {
        id: header
        objectName: "settingsHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "settingsTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Column {
        objectName: "settingsColumn"
        anchors.top: navigation.bottom
        width: Math.min(560, page.width)
        x: (page.width - width) / 2
        leftPadding: 16
        rightPadding: 16
        spacing: 12
        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: "settingsTitle"
            text: qsTrId("settings_title")
            color: BaseColor.blactText
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            objectName: "settingsLanguageLabel"
            text: qsTrId("settings_language")
            color: BaseColor.blactSubText
            font.pixelSize: 14
        }
        OxPressable {
            objectName: "settingsLanguageField"
            width: parent.innerWidth
            height: 48
            tapAction: () => page.controller.onLanguagePressed()
            Rectangle {
                width: parent.width
                height: 48
                radius: 8
                color: "white"
                border.color: BaseColor.lineGrey
                Text {
                    objectName: "settingsLanguageValue"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.controller ? page.controller.languageName : ""
                    color: BaseColor.blactText
                    font.pixelSize: 16
                }
                Image {
                    objectName: "settingsLanguageArrow"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    sourceSize: Qt.size(48, 48)
                    cache: false
                    source: "qrc:/asset/png/icons/row_down.png"
                }
            }
        }
        Item { width: 1; height: 12 }
        Rectangle {
            objectName: "settingsSave"
            width: parent.innerWidth
            height: 48
            radius: 24
            color: BaseColor.primary
            Text {
                anchors.centerIn: parent
                text: qsTrId("base_save")
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Medium
            }
        }
    }
}
