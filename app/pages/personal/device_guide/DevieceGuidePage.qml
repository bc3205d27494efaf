// The device guide: how to add a gateway device. Below the window header, a row 56 high
// whose 40 × 40 back area goes back one route; then, in a centred column at most 520
// wide that scrolls when the window is low, the title with the help icon at its right
// end, the subtitle and the "Enter Binding Code" button (48 high, full width), all over
// a background that fades from a light blue at the top to white.
import QtQuick
import Lumvale

Item {
    id: page
    objectName: "deviceGuidePage"

    property QtObject controller
    // The route's "fromPage"; the controller reads and passes it on.
    property string fromPage

    Rectangle {
        objectName: "deviceGuideBackground"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#ffe8f0fe" }
            GradientStop { position: 1; color: "#ffffffff" }
        }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "deviceGuideHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    Item {
        id: appBar
        objectName: "deviceGuideAppBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        OxPressable {
            objectName: "deviceGuideBack"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            tapAction: () => AppNavigator.pop()
            Item {
                width: 40
                height: 40
                Image {
                    anchors.centerIn: parent
                    width: 16
                    height: 12
                    sourceSize: Qt.size(32, 24)
                    // Not kept in the picture cache: its texture goes with the view.
                    cache: false
                    source: "qrc:/asset/png/icons/back.png"
                }
            }
        }
    }

    Flickable {
        objectName: "deviceGuideScroll"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "deviceGuideColumn"
            width: Math.min(520, page.width)
            x: (page.width - width) / 2
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            bottomPadding: 24
            spacing: 12
            readonly property real inner: width - leftPadding - rightPadding

            Item {
                objectName: "deviceGuideTitleRow"
                width: column.inner
                height: Math.max(title.implicitHeight, 24)
                Text {
                    id: title
                    objectName: "deviceGuideTitle"
                    anchors.left: parent.left
                    anchors.right: help.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("device_guide_title")
                    wrapMode: Text.Wrap
                    color: BaseColor.blactText
                    font.pixelSize: 28
                    font.weight: Font.Bold
                }
                OxPressable {
                    id: help
                    objectName: "deviceGuideHelp"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    tapAction: () => page.controller.showHelpBottomSheet()
                    Image {
                        width: 24
                        height: 24
                        sourceSize: Qt.size(48, 48)
                        // Not kept in the picture cache: its texture goes with the view.
                        cache: false
                        source: "qrc:/asset/png/icons/question.png"
                    }
                }
            }
            Text {
                objectName: "deviceGuideSubtitle"
                width: column.inner
                text: qsTrId("device_guide_subtitle")
                wrapMode: Text.Wrap
                color: BaseColor.blactSubText
                font.pixelSize: 14
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
            }
            Item { width: 1; height: 20 }
            LoadingButtonWidget {
                buttonKey: "deviceGuideEnterBindingCode"
                width: column.inner
                height: 48
                radius: 14
                text: qsTrId("device_guide_enterBindingCode")
                pressAction: () => page.controller.openBindingCode()
            }
        }
    }
}
