// The first-launch welcome: the window header (drag area, minimise and close), then a
// title, a picture, a short description and the ready button, in a 456-wide column
// over a pale gradient. The button, a Tab stop, leads to the hub in
// code-entry mode on a fresh stack.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: page
    objectName: "welcomeFirstPage"

    property QtObject controller

    Rectangle {
        objectName: "welcomeBackground"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#fff4f9fd" }
            GradientStop { position: 1; color: "#ffffffff" }
        }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "welcomeHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    Column {
        id: column
        objectName: "welcomeColumn"
        width: 456
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: header.bottom
        leftPadding: 24
        rightPadding: 24
        topPadding: 16
        bottomPadding: 24
        spacing: 0

        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: "welcomeTitle"
            width: column.innerWidth
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("welcome_welcomeToApp")
            font.pixelSize: 32
            font.weight: 700
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.5625
            color: BaseColor.blactText
        }
        Item { width: 1; height: 16 }
        Image {
            objectName: "welcomeHero"
            width: column.innerWidth
            height: 200
            source: "qrc:/asset/png/icons/welcome_hero.png"
            fillMode: Image.PreserveAspectFit
            // Shown once per run: not kept in the picture cache, so its texture goes with the page.
            cache: false
        }
        Item { width: 1; height: 20 }
        Text {
            objectName: "welcomeDescription"
            width: 311
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: qsTrId("welcome_firstDescription")
            font.pixelSize: 16
            font.weight: 400
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.5625
            color: BaseColor.blactText
        }
        Item { width: 1; height: 20 }
        KeyboardStopButton {
            objectName: "readyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            boxWidth: 311
            boxHeight: 48
            style: page.controller ? page.controller.readyButtonStyle : undefined
            text: qsTrId("base_ready")
            pressAction: function() { if (page.controller) page.controller.ready() }
        }
    }
}
